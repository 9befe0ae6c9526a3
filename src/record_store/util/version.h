#pragma once
namespace record_store {
// Bumped when the on-disk format changes.
inline constexpr int kFormatVersion = 1;
}
