// Placeholder translation unit until the records land; keeps the library buildable.
namespace zq::client {}
