// The Netpbm reader on any bytes: a raster of the shape its contract
// promises, which every writer that can hold it writes and the readers read
// back unchanged; or the platform error and an empty raster. A picture that
// loads then goes through the Thin and Save commands.

#include <cstdint>

#include "CodecFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::AddDefaultFlags(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::FuzzReader(platform::LoadPnm, ".pnm", data, size);
}
