// The round trip of a password through the password check's child, beside
// the same PAM transaction made in this process, as the user running it.
//
//   pam_round_trip SERVICE [ROUNDS]     the right password, then a wrong
//                                       one, a line each on standard input
//
// Each round makes, in turns, a check through PasswordCheck (Submit, a
// poll of Fd(), Answer(), as the caller's wait loop does) and the same
// pam_start / pam_authenticate / pam_acct_mgmt / pam_end here, for the right
// and the wrong password. Prints the fastest, the median and the slowest of
// each, the difference of the medians, and the longest Submit.
#include <poll.h>
#include <security/pam_appl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "session/password_check.h"

namespace {

using Clock = std::chrono::steady_clock;
using drune::platform::PasswordCheck;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int Converse(int count, const pam_message** messages, pam_response** out, void* data) {
  auto* replies = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count),
                                                         sizeof(pam_response)));
  if (replies == nullptr) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF)
      replies[i].resp = ::strdup(static_cast<const std::string*>(data)->c_str());
  }
  *out = replies;
  return PAM_SUCCESS;
}

// The check made here, as the child makes it.
bool Direct(const std::string& service, const std::string& user, const std::string& password) {
  const pam_conv conv{Converse, const_cast<std::string*>(&password)};
  pam_handle_t* pam = nullptr;
  int status = ::pam_start(service.c_str(), user.c_str(), &conv, &pam);
  if (status == PAM_SUCCESS) status = ::pam_authenticate(pam, 0);
  if (status == PAM_SUCCESS) status = ::pam_acct_mgmt(pam, 0);
  if (pam != nullptr) ::pam_end(pam, status);
  return status == PAM_SUCCESS;
}

struct Series {
  std::vector<double> ms;
  int right = 0;
  void Print(const char* name) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-22s fastest %8.1f ms  median %8.1f ms  slowest %8.1f ms  (%d of %zu right)\n",
                name, ms.front(), Median(), ms.back(), right, ms.size());
  }
  double Median() const { return ms[ms.size() / 2]; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: pam_round_trip SERVICE [ROUNDS] < passwords\n");
    return 2;
  }
  const std::string service = argv[1];
  const int rounds = argc == 3 ? std::atoi(argv[2]) : 8;
  std::string error;
  std::unique_ptr<PasswordCheck> check = PasswordCheck::Start(service, error);
  if (!check) {
    std::fprintf(stderr, "pam_round_trip: %s\n", error.c_str());
    return 2;
  }
  std::string right, wrong;
  if (!std::getline(std::cin, right) || !std::getline(std::cin, wrong) || rounds < 1) {
    std::fprintf(stderr, "pam_round_trip: give the right and a wrong password on standard input\n");
    return 2;
  }
  const std::string user = std::getenv("USER") != nullptr ? std::getenv("USER") : "";

  Series child[2], direct[2];
  double longestSubmit = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int which = 0; which < 2; ++which) {
      const std::string& password = which == 0 ? right : wrong;
      Clock::time_point start = Clock::now();
      check->Submit(password);
      longestSubmit = std::max(longestSubmit, Ms(Clock::now() - start));
      PasswordCheck::Result result = PasswordCheck::Result::kNone;
      while (result == PasswordCheck::Result::kNone) {
        pollfd p{check->Fd(), POLLIN, 0};
        ::poll(&p, 1, -1);
        result = check->Answer();
      }
      child[which].ms.push_back(Ms(Clock::now() - start));
      child[which].right += result == PasswordCheck::Result::kRight;

      start = Clock::now();
      const bool ok = Direct(service, user, password);
      direct[which].ms.push_back(Ms(Clock::now() - start));
      direct[which].right += ok;
    }
  }
  std::printf("%d rounds, service %s, user %s\n", rounds, service.c_str(), user.c_str());
  child[0].Print("right, through child");
  direct[0].Print("right, in process");
  child[1].Print("wrong, through child");
  direct[1].Print("wrong, in process");
  std::printf("child's cost (medians): right %+.1f ms, wrong %+.1f ms; longest Submit %.3f ms\n",
              child[0].Median() - direct[0].Median(), child[1].Median() - direct[1].Median(),
              longestSubmit);
  return 0;
}
