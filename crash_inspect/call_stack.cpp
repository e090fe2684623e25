/*
 * Writes a crashed thread's call stack as text from a minidump. It loads the image of each dump
 * module from the symbols folder, keeps those of the same build, and lets WalkStack unwind with
 * them. The frames' addresses are then grouped by module, named by addr2line and printed in order.
 * The vectors of images and files run parallel to dump.modules, so a frame's module number indexes
 * them all. A frame whose module has no matching image is still printed, by module name and
 * offset.
 */
#include "crash_inspect/call_stack.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "crash_inspect/pe_image.h"
#include "crash_inspect/stack_walker.h"

namespace crash_inspect {
namespace {

// The digits are a minimum width, never a cut: 0x1A2B gives 0x00001A2B with 8 and 0x1A2B with 0.
std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%0*" PRIX64, digits, value);
  return text;
}

// The file name of a module's path (Windows or POSIX separators).
std::string BaseName(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream.is_open()) return false;
  bytes->assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  return !stream.bad();
}

bool Exists(const std::string& path) { return std::ifstream(path, std::ios::binary).is_open(); }

// What addr2line says of one address: the function and place, then the functions it was
// inlined into, innermost first.
struct Location {
  std::string function;
  std::string place;
};

// Names `addresses` (virtual addresses of the file's preferred base) with addr2line on `file`,
// run by `run_command`. Addresses it could not name stay out of the map.
std::map<uint64_t, std::vector<Location>> Symbolize(const CommandRunner& run_command,
                                                    const std::string& addr2line,
                                                    const std::string& file,
                                                    const std::set<uint64_t>& addresses) {
  std::map<uint64_t, std::vector<Location>> names;
  // -a prints each address ahead of its answer. The parser depends on it, because -i makes the
  // number of function and place pairs vary from one address to the next.
  std::vector<std::string> arguments = {addr2line, "-a", "-f", "-C", "-i", "-e", file};
  for (uint64_t address : addresses) arguments.push_back(Hex(address, 0));
  std::string output;
  // A failed run costs only the names: the map stays empty and the frames are printed without
  // them.
  if (!run_command(arguments, &output)) return names;
  // "0xADDRESS" lines, each followed by pairs of lines: function, then FILE:LINE.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  uint64_t current = 0;
  bool have_address = false;
  for (size_t i = 0; i < lines.size();) {
    if (lines[i].rfind("0x", 0) == 0) {
      current = std::strtoull(lines[i].c_str() + 2, nullptr, 16);
      have_address = true;
      ++i;
      continue;
    }
    // Stops at output that does not begin with an address or ends in the middle of a pair, so
    // lines[i + 1] below exists.
    if (!have_address || i + 1 >= lines.size()) break;
    if (lines[i] != "??") names[current].push_back({lines[i], lines[i + 1]});
    i += 2;
  }
  return names;
}

}  // namespace

std::string DescribeCallStack(const Minidump& dump, const std::string& symbols_folder,
                              const std::string& addr2line, const CommandRunner& run_command) {
  std::string text = "symbols: " + symbols_folder + "\n";
  if (!dump.has_exception) return text + "call stack: none (the dump holds no exception)\n";

  // The folder's image of each module, when it matches.
  std::vector<std::unique_ptr<PeImage>> owned(dump.modules.size());
  // A null entry means that the module has no usable image.
  ModuleImages images(dump.modules.size(), nullptr);
  std::vector<std::string> files(dump.modules.size());
  for (size_t i = 0; i < dump.modules.size(); ++i) {
    const MinidumpModule& module = dump.modules[i];
    const std::string name = BaseName(module.name);
    const std::string path = symbols_folder + "/" + name;
    std::vector<uint8_t> bytes;
    if (name.empty() || !ReadFile(path, &bytes)) continue;  // not one of ours
    auto image = std::make_unique<PeImage>();
    std::string error;
    if (!image->Parse(std::move(bytes), &error)) {
      text += "  " + name + ": not used: " + error + "\n";
      continue;
    }
    // Another build has its functions at other offsets, so using it would give wrong names and a
    // wrong walk.
    if (image->size_of_image() != module.size || image->time_stamp() != module.time_stamp) {
      text += "  " + name + ": not used: another build (image size " +
              Hex(image->size_of_image(), 8) + ", time stamp " + Hex(image->time_stamp(), 8) +
              " in the folder; " + Hex(module.size, 8) + ", " + Hex(module.time_stamp, 8) +
              " in the dump)\n";
      continue;
    }
    text += "  " + name + ": matches\n";
    // The raw pointer stays valid after the move below, which hands over ownership and leaves the
    // image where it is.
    images[i] = image.get();
    owned[i] = std::move(image);
    // Prefers separate debug information beside the image, such as app.dll.debug for app.dll. Only
    // addr2line reads it; the walk uses the image itself.
    files[i] = Exists(path + ".debug") ? path + ".debug" : path;
  }

  const StackWalk walk = WalkStack(dump, images, dump.exception.context);

  // Each module's addresses, named in one run of addr2line. A caller's address is the return
  // address; the call is the byte before it.
  std::map<int, std::set<uint64_t>> wanted;
  // Moves an address from where the module was loaded to the file's preferred base, which
  // addr2line expects. For a caller with pc 0x7FF600001235, module base 0x7FF600000000 and image
  // base 0x140000000 the result is 0x140001234. Call it only for a frame whose module has an
  // image, since it dereferences owned.
  auto file_address = [&](size_t frame_index) {
    const StackFrame& frame = walk.frames[frame_index];
    const uint64_t pc = frame_index == 0 ? frame.pc : frame.pc - 1;
    return pc - dump.modules[static_cast<size_t>(frame.module)].base +
           owned[static_cast<size_t>(frame.module)]->image_base();
  };
  for (size_t i = 0; i < walk.frames.size(); ++i) {
    const int module = walk.frames[i].module;
    if (module >= 0 && images[static_cast<size_t>(module)] != nullptr) {
      // The set merges repeated addresses, so a recursive function is asked about once.
      wanted[module].insert(file_address(i));
    }
  }
  std::map<int, std::map<uint64_t, std::vector<Location>>> names;
  for (const auto& [module, addresses] : wanted) {
    names[module] = Symbolize(run_command, addr2line, files[static_cast<size_t>(module)], addresses);
  }

  text += "call stack of thread " + std::to_string(dump.exception.thread_id) + ":\n";
  for (size_t i = 0; i < walk.frames.size(); ++i) {
    const StackFrame& frame = walk.frames[i];
    text += "  #" + std::to_string(i) + " " + Hex(frame.pc, 16);
    if (frame.module < 0) {
      text += std::string(" (no module)") + (frame.scanned ? " (found by scanning the stack)" : "") +
              "\n";
      continue;
    }
    const MinidumpModule& module = dump.modules[static_cast<size_t>(frame.module)];
    // The offset comes from the unchanged pc, so for a caller it is one more than the offset that
    // was looked up.
    text += " " + BaseName(module.name) + " + " + Hex(frame.pc - module.base, 0);
    const auto module_names = names.find(frame.module);
    const std::vector<Location>* locations = nullptr;
    if (module_names != names.end()) {
      // The key must come from the same function that filled wanted, or no name would be found.
      const auto found = module_names->second.find(file_address(i));
      if (found != module_names->second.end()) locations = &found->second;
    }
    const std::string scanned = frame.scanned ? " (found by scanning the stack)" : "";
    if (locations == nullptr || locations->empty()) {
      text += scanned + "\n";
      continue;
    }
    text += " " + (*locations)[0].function + " " + (*locations)[0].place + scanned + "\n";
    // The remaining locations share this frame's address, so they are printed beneath it without a
    // frame number.
    for (size_t j = 1; j < locations->size(); ++j) {
      text += "      inlined into " + (*locations)[j].function + " " + (*locations)[j].place + "\n";
    }
  }
  text += "walk ended: " + walk.end + "\n";
  return text;
}

}  // namespace crash_inspect
