#pragma once
#include "model/byte_buffer.hpp"
#include "xml/style_registry.hpp"

namespace brisk::xml {

// The text of xl/styles.xml.
ByteBuffer write_styles_part(const StyleRegistry& registry);

}  // namespace brisk::xml
