// Handle release of the remote-agent framework (our own stand-in). The framework stand-in
// registers the function that releases an object by its handle; with none registered
// YOV1_Drop does nothing. Thread-safe.
#pragma once

void YOV1_Drop(unsigned long handle);

namespace ovtsvc {
using DropFunction = void (*)(unsigned long handle);
// Registers the drop function (null removes it); returns the previous one.
DropFunction setDropFunction(DropFunction fn);
}  // namespace ovtsvc
