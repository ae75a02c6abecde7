#pragma once
// Filled in by the part of the system that parses and writes these entries.

namespace brisk {

struct ConditionalFormatRule {};

}  // namespace brisk
