// Placeholder until this part lands.
namespace drune {}
