/*
 * Turns a Python max_memory value into a byte count and keeps the module's default in one atomic.
 * None falls back to that default. Both starting the module's limit and changing it pass the
 * number on to the platform layer.
 */
#include "Memory.h"

#include <atomic>
#include <optional>

#include "platform/system/MemoryLimit.h"

namespace corvanel_python {
namespace {

std::atomic<std::size_t>& ModuleDefault() {
    static std::atomic<std::size_t> bytes{platform::DefaultMaxMemory()};
    return bytes;
}

}  // namespace

void StartModuleMaxMemory() {
    platform::SetMaxPixelBytes(ModuleMaxMemory());
}

std::size_t ModuleMaxMemory() {
    return ModuleDefault().load(std::memory_order_relaxed);
}

void SetModuleMaxMemory(const py::object& bytes) {
    // MaxMemoryOf would read None as the current default, and the call would silently change
    // nothing.
    if (bytes.is_none()) throw py::type_error("max_memory must be a number of bytes or a size");
    const std::size_t limit = MaxMemoryOf(bytes);
    // Stored only once the value has converted, so a rejected one leaves the old limit in place.
    ModuleDefault().store(limit, std::memory_order_relaxed);
    // The writers' rasters follow it too.
    platform::SetMaxPixelBytes(limit);
}

std::size_t MaxMemoryOf(const py::object& value) {
    if (value.is_none()) return ModuleMaxMemory();
    if (py::isinstance<py::str>(value)) {
        const std::string text = value.cast<std::string>();
        const std::optional<std::size_t> bytes = platform::ParseByteSize(text);
        if (!bytes)
            throw py::value_error("max_memory '" + text +
                                  "' is not a size such as '4G', '800M' or 1073741824");
        return *bytes;
    }
    // Python's bool is a subclass of int, so True would otherwise count as 1 byte.
    if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value))
        throw py::type_error("max_memory must be a number of bytes or a size such as '4G', got " +
                             py::str(py::type::of(value).attr("__name__")).cast<std::string>());
    const std::string number = py::str(value).cast<std::string>();
    // Compared as Python integers: -5 is refused here, while 2**70 passes and fails in the cast
    // below, ending as a ValueError too.
    if (value < py::int_(1))
        throw py::value_error("max_memory must be at least 1 byte, got " + number);
    try {
        return value.cast<std::size_t>();
    } catch (const py::cast_error&) {
        throw py::value_error("max_memory " + number + " is more than a size can hold");
    }
}

std::string PastTheLimit(std::uint64_t need, std::size_t limit) {
    return "needs " + platform::MiB(need) + ", more than the limit of " + platform::MiB(limit) +
           " (max_memory=... or corvanel.set_max_memory(...) raises it)";
}

}  // namespace corvanel_python
