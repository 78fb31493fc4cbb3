// The recording's file: a temporary beside the target until it is committed.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "files/output_stream.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using drune::platform::OutputStream;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(OutputStream, NothingLandsUnderTheNameUntilCommitted) {
  drune::testing::ScratchDir dir("stream");
  const fs::path target = dir.path() / "rec.gif";
  std::string error;
  {
    // Goes out of scope without Commit(), which must remove the temporary as well as leave the
    // target absent.
    std::unique_ptr<OutputStream> out = OutputStream::Open(target, error);
    ASSERT_TRUE(out) << error;
    EXPECT_TRUE(out->Write("abcdef"));
    EXPECT_FALSE(fs::exists(target));
  }
  EXPECT_TRUE(fs::is_empty(dir.path())) << "the abandoned temporary stayed";
  std::unique_ptr<OutputStream> out = OutputStream::Open(target, error);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->Write(std::string(100000, 'x')));
  EXPECT_TRUE(out->Write("tail"));
  EXPECT_TRUE(out->CanPatch());
  EXPECT_TRUE(out->Patch(1, "yy"));
  // 100000 + 4 bytes written; the patch overwrites bytes 1 and 2 in place and does not move the
  // offset.
  EXPECT_EQ(out->Offset(), 100004u);
  EXPECT_TRUE(out->Commit()) << out->Error();
  // 1 + 2 + 99997 + 4 = 100004 bytes, matching the offset.
  EXPECT_EQ(Slurp(target), "x" + std::string("yy") + std::string(99997, 'x') + "tail");
  // A missing parent directory is not created: the open fails and explains itself in `error`.
  EXPECT_FALSE(OutputStream::Open(dir.path() / "missing" / "x.gif", error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
