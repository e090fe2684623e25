/*
 * Checks the mapping from JSON text to app options and the refusal of bad input. The
 * ParseJsonConfig tests feed fixtures and hand-made text, and compare the returned pointer, the
 * record and the captured log lines. The ApplyCairnServicesBuffer tests build a valid buffer with
 * the same schema and parser setting, then shorten or patch copies of it to see that verification
 * stops them. A LogCapture is set up before the call under test, since the log text is part of
 * what is checked.
 */
#include "app/json_config.h"

#include <flatbuffers/idl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/cairn_services_schema.h"
#include "app/testing/testdata_for_testing.h"
#include "logging/testing/log_capture.h"

namespace cairn {
namespace {

using testing::LogCapture;
using testing::Testdata;

constexpr char kParseErrorPrefix[] = "ERROR: Failed to parse Cairn config: ";
constexpr char kParseErrorSuffix[] =
    ". Check the config string passed to App::CreateFromJsonConfig()";
constexpr char kIntegrityError[] =
    "ERROR: Failed to parse Cairn config: integrity check failed. Check the config string passed "
    "to App::CreateFromJsonConfig()";
constexpr char kNoProjectInfo[] = "ERROR: 'project_info' not found in Cairn config.";
constexpr char kNoClient[] =
    "ERROR: 'client' data (oauth client ID, API key etc.) not found in Cairn config.";
constexpr char kNoDatabaseUrl[] = "WARNING: Database URL not set in the Cairn config.";
constexpr char kNoStorageBucket[] = "WARNING: Storage bucket not set in the Cairn config.";
constexpr char kNoProjectId[] = "WARNING: Project ID not set in the Cairn config.";
constexpr char kNoApiKey[] = "WARNING: API key not set in the Cairn config.";
constexpr char kNoAppId[] = "WARNING: App ID not set in the Cairn config.";

// The eight fields in declaration order, for whole-record comparisons.
struct Fields {
  // FieldsOf and the rows of MapsFixtures fill the struct by position, and all members are
  // strings: a changed order here would still compile and put values in the wrong fields.
  std::string package_name, api_key, app_id, database_url, tracking_id, messaging_sender_id,
      storage_bucket, project_id;
  bool operator==(const Fields& o) const {
    return package_name == o.package_name && api_key == o.api_key && app_id == o.app_id &&
           database_url == o.database_url && tracking_id == o.tracking_id &&
           messaging_sender_id == o.messaging_sender_id && storage_bucket == o.storage_bucket &&
           project_id == o.project_id;
  }
};

// GoogleTest finds this overload by argument-dependent lookup and prints the record with it when a
// comparison fails.
void PrintTo(const Fields& f, std::ostream* os) {
  *os << "{package_name=" << f.package_name << " api_key=" << f.api_key << " app_id=" << f.app_id
      << " database_url=" << f.database_url << " tracking_id=" << f.tracking_id
      << " messaging_sender_id=" << f.messaging_sender_id << " storage_bucket=" << f.storage_bucket
      << " project_id=" << f.project_id << "}";
}

Fields FieldsOf(const AppOptions& o) {
  return {o.package_name(),   o.api_key(),     o.app_id(),
          o.database_url(),   o.tracking_id(), o.messaging_sender_id(),
          o.storage_bucket(), o.project_id()};
}

const Fields kNoFields = {};

// Expected outcome of one fixture; fields are checked on failure too, since values mapped before
// the failure stay.
struct FixtureCase {
  const char* fixture;
  bool succeeds;
  Fields fields;
  std::vector<std::string> lines;
};

TEST(ParseJsonConfigTest, MapsFixtures) {
  const FixtureCase cases[] = {
      {"full_desktop.json",
       true,
       {"com.example.desktop", "desktop-api-key", "1:111111111111:android:aaaa",
        "https://desktop-project.example.com", "UA-111-1", "111111111111",
        "desktop-project.example.com", "desktop-project"},
       {}},
      // The first client lacks android_client_info: the second supplies every client field, its
      // first api_key entry without current_key is passed over, and the third is never read.
      {"second_client.json",
       true,
       {"com.example.second", "second-api-key", "1:333333333333:android:second",
        "https://two-clients.example.com", "UA-333-second", "333333333333",
        "two-clients.example.com", "two-clients"},
       {}},
      {"undeclared_keys.json",
       true,
       {"com.example.undeclared", "undeclared-api-key", "1:777777777777:android:dddd",
        "https://undeclared.example.com", "UA-777-7", "777777777777", "undeclared.example.com",
        "undeclared"},
       {}},
      {"no_app_id.json",
       true,
       {"com.example.noappid", "no-app-id-api-key", "", "https://no-app-id.example.com", "",
        "555555555555", "no-app-id.example.com", "no-app-id"},
       {kNoAppId}},
      {"no_client.json",
       false,
       {"", "", "", "https://no-client.example.com", "", "444444444444", "no-client.example.com",
        "no-client"},
       {kNoClient, kNoApiKey, kNoAppId}},
      // Without project_info the clients are not looked at.
      {"no_project_info.json",
       false,
       kNoFields,
       {kNoProjectInfo, kNoDatabaseUrl, kNoStorageBucket, kNoProjectId, kNoApiKey, kNoAppId}},
  };
  // The lines are compared as a whole, so their order counts: the Error first, then the warnings
  // in the order of the table in WarnAboutUnsetFields.
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    LogCapture capture;
    AppOptions options;
    const std::string text = Testdata(c.fixture);
    AppOptions* result = ParseJsonConfig(text.c_str(), &options);
    EXPECT_EQ(result, c.succeeds ? &options : nullptr);
    EXPECT_EQ(FieldsOf(options), c.fields);
    EXPECT_EQ(capture.lines(), c.lines);
  }
}

std::string Repeat(const std::string& piece, size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// Text the parser refuses: one Error carrying the parser's reason, no warnings, nothing mapped.
TEST(ParseJsonConfigTest, RefusedTextLogsTheParserError) {
  // Deep enough that unbounded recursion could exhaust the stack; the parser has to stop at its
  // own nesting limit and report it.
  const std::string deep_array = Repeat("[", 100000) + Repeat("]", 100000);
  const std::string deep_object = Repeat("{\"a\":", 100000) + "1" + Repeat("}", 100000);
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"syntax error", Testdata("malformed.json")},
      {"number for a string", Testdata("wrong_type.json")},
      {"empty text", ""},
      {"not an object", "[1, 2]"},
      {"two objects", "{\"project_info\": {\"project_id\": \"a\"}} {}"},
      {"schema text instead of JSON", "table Injected { x: int; } root_type Injected; {\"x\": 1}"},
      {"bytes that are not UTF-8",
       "{\"project_info\": {\"project_id\": \"a\xFF\xFE"
       "b\"}}"},
      {"object for a string", "{\"project_info\": {\"project_id\": {\"x\": 1}}}"},
      {"deep array in an undeclared key", "{\"unknown\": " + deep_array + "}"},
      {"deep object in an undeclared key", "{\"unknown\": " + deep_object + "}"},
      {"deep array for a table vector", "{\"client\": " + deep_array + "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture capture;
    AppOptions options;
    EXPECT_EQ(ParseJsonConfig(c.text.c_str(), &options), nullptr);
    // The parser fails before the mapping starts, so not even the valid project_id of the
    // two-objects case is written.
    EXPECT_EQ(FieldsOf(options), kNoFields);
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    EXPECT_EQ(line.rfind(kParseErrorPrefix, 0), 0u) << line;
    // sizeof counts both terminating NULs, so the line must exceed the prefix and suffix by three
    // characters or more: the reason between them is not empty.
    ASSERT_GT(line.size(), sizeof(kParseErrorPrefix) + sizeof(kParseErrorSuffix));
    EXPECT_EQ(line.substr(line.size() - std::strlen(kParseErrorSuffix)), kParseErrorSuffix);
  }
}

// The parser's reason names the kind of token it met ("end of file", "string constant", ...)
// as it is; a bare word of the text (an unquoted value: a key, say) appears only as "a word
// without quotes", none of its letters, digits or underscores.
TEST(ParseJsonConfigTest, TheParsersReasonNeverQuotesABareWord) {
  const struct {
    const char* name;
    const char* text;
    const char* said;  // in the reason
  } cases[] = {
      {"text cut short", "{\"project_info\": ", "instead got: end of file"},
      {"string for a table", "{\"project_info\": \"p\"}", "instead got: string constant"},
      {"bare word with digits", "{\"project_info\": {\"project_id\": k3y_9x}}",
       "instead got: a word without quotes"},
      {"bare word for a table", "{\"project_info\": Ab12Cd34}",
       "instead got: a word without quotes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture capture;
    AppOptions options;
    EXPECT_EQ(ParseJsonConfig(c.text, &options), nullptr);
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
    // Fragments rather than whole words, so that a partial leak shows as well: if the replacement
    // stopped at the underscore of k3y_9x, _9x would remain.
    for (const char* part : {"k3y", "_9x", "12Cd", "Cd34"}) {
      EXPECT_EQ(lines[0].find(part), std::string::npos) << lines[0];
    }
  }
}

TEST(ParseJsonConfigTest, ValuesAreCutAtTheirFirstNul) {
  LogCapture capture;
  AppOptions options;
  std::string text = Testdata("full_desktop.json");
  // The quotes are part of the search text, so it matches the whole project_id value and not the
  // URL or bucket that also contain the name.
  const std::string key = "\"desktop-project\"";
  // The doubled backslash puts the six characters of a JSON escape into the text; a real NUL would
  // end the C string before the parser saw the rest.
  text.replace(text.find(key), key.size(), "\"desk\\u0000top\"");
  ASSERT_EQ(ParseJsonConfig(text.c_str(), &options), &options);
  // The value decodes to eight bytes, of which the four before the NUL are kept.
  EXPECT_STREQ(options.project_id(), "desk");
  EXPECT_TRUE(capture.lines().empty());
}

// Fields the JSON does not mention keep the caller's values, and the warnings look at the
// record as it ends up, not at the JSON alone.
TEST(ParseJsonConfigTest, KeepsFieldsTheJsonDoesNotSet) {
  LogCapture capture;
  AppOptions options;
  options.set_app_id("caller-app-id");
  options.set_tracking_id("caller-tracking-id");
  options.set_project_id("caller-project");
  // The fixture lacks an app ID and a tracking ID but has a project ID, so two of the caller's
  // values stay and the third is replaced.
  const std::string text = Testdata("no_app_id.json");
  ASSERT_EQ(ParseJsonConfig(text.c_str(), &options), &options);
  EXPECT_STREQ(options.app_id(), "caller-app-id");
  EXPECT_STREQ(options.tracking_id(), "caller-tracking-id");
  EXPECT_STREQ(options.project_id(), "no-app-id");
  // The same file logs a warning in MapsFixtures; here the caller's app ID prevents it.
  EXPECT_TRUE(capture.lines().empty());
}

// Large but well-formed input is handled in full: many clients without a usable one, and a
// client whose api_key list is long.
TEST(ParseJsonConfigTest, HandlesLongLists) {
  {
    LogCapture capture;
    AppOptions options;
    // 20001 clients, passed over for two reasons: those with an empty client_info lack
    // android_client_info, and the closing {} lacks client_info itself. The closing one also ends
    // the list without a trailing comma.
    const std::string text = "{\"project_info\": {\"project_id\": \"p\"}, \"client\": [" +
                             Repeat("{\"client_info\": {}},", 20000) + "{}]}";
    EXPECT_EQ(ParseJsonConfig(text.c_str(), &options), nullptr);
    const std::vector<std::string> lines = capture.lines();
    ASSERT_FALSE(lines.empty());
    // Warnings for the four fields left empty follow the Error, so only the first line is
    // compared.
    EXPECT_EQ(lines[0], kNoClient);
  }
  {
    LogCapture capture;
    AppOptions options;
    // Sets all five fields that can be warned about, so the log must be empty. The key stands
    // behind 20000 empty entries, which MapClient has to step over.
    const std::string text =
        "{\"project_info\": {\"project_id\": \"p\", \"cairn_url\": \"u\", \"storage_bucket\": "
        "\"b\"}, \"client\": [{\"client_info\": {\"mobilesdk_app_id\": \"a\", "
        "\"android_client_info\": {\"package_name\": \"n\"}}, \"api_key\": [" +
        Repeat("{},", 20000) + "{\"current_key\": \"last\"}]}]}";
    EXPECT_EQ(ParseJsonConfig(text.c_str(), &options), &options);
    EXPECT_STREQ(options.api_key(), "last");
    EXPECT_TRUE(capture.lines().empty());
  }
}

// Builds the flatbuffer of `json` the way ParseJsonConfig does, as an 8-byte aligned copy.
std::vector<uint64_t> BufferOf(const std::string& json, size_t* size) {
  flatbuffers::IDLOptions idl_options;
  idl_options.skip_unexpected_fields_in_json = true;
  flatbuffers::Parser parser(idl_options);
  EXPECT_TRUE(parser.Parse(kCairnServicesSchema)) << parser.error_;
  EXPECT_TRUE(parser.ParseJson(json.c_str())) << parser.error_;
  *size = parser.builder_.GetSize();
  // uint64_t storage gives the 8-byte alignment that ApplyCairnServicesBuffer requires. The size
  // is rounded up to whole words and one spare is added: 20 bytes give 27 / 8 + 1 = 4 words.
  std::vector<uint64_t> storage((*size + 7) / 8 + 1, 0);
  // The parser's builder owns the original and goes away on return, hence the copy.
  std::memcpy(storage.data(), parser.builder_.GetBufferPointer(), *size);
  return storage;
}

const uint8_t* Bytes(const std::vector<uint64_t>& storage) {
  return reinterpret_cast<const uint8_t*>(storage.data());
}

void WriteU32(std::vector<uint64_t>* storage, size_t at, uint32_t value) {
  // memcpy allows an offset that is not a multiple of 4 and keeps clear of the aliasing rules.
  std::memcpy(reinterpret_cast<uint8_t*>(storage->data()) + at, &value, sizeof(value));
}

// The control for the damage cases below: the same fixture, built the same way, passes when it is
// left alone.
TEST(ApplyCairnServicesBufferTest, AcceptsTheParsersBuffer) {
  size_t size = 0;
  const std::vector<uint64_t> buffer = BufferOf(Testdata("full_desktop.json"), &size);
  LogCapture capture;
  AppOptions options;
  EXPECT_EQ(ApplyCairnServicesBuffer(Bytes(buffer), size, &options), &options);
  EXPECT_STREQ(options.project_id(), "desktop-project");
  EXPECT_TRUE(capture.lines().empty());
}

// A damaged buffer is refused with the integrity line before anything is read from it.
TEST(ApplyCairnServicesBufferTest, RefusesDamagedBuffers) {
  size_t size = 0;
  const std::vector<uint64_t> valid = BufferOf(Testdata("full_desktop.json"), &size);
  // A flatbuffer begins with the 32-bit offset of its root table; the misaligned case needs the
  // true value to be off by one.
  uint32_t root_offset = 0;
  std::memcpy(&root_offset, Bytes(valid), sizeof(root_offset));
  // A string is stored as a 32-bit length followed by its bytes: find one by its text.
  const std::string needle = "desktop-project.example.com";
  const uint8_t* found = static_cast<const uint8_t*>(
      std::search(Bytes(valid), Bytes(valid) + size, needle.begin(), needle.end()));
  // Stops here when the text is not in the buffer, since the offset below would then be
  // meaningless.
  ASSERT_NE(found, Bytes(valid) + size);
  const size_t string_length_at = static_cast<size_t>(found - Bytes(valid)) - 4;

  const struct {
    const char* name;
    // The size passed to the verifier; the storage behind it stays whole, so a shortened case
    // still points at memory the test owns.
    size_t size;
    size_t patch_at;  // SIZE_MAX: no patch.
    uint32_t patch;
  } cases[] = {
      {"empty", 0, SIZE_MAX, 0},
      {"root offset only", 4, SIZE_MAX, 0},
      {"cut inside a string", string_length_at + 6, SIZE_MAX, 0},
      {"root offset zero", size, 0, 0},
      {"root offset negative", size, 0, 0x80000000u},
      {"root offset past the end", size, 0, static_cast<uint32_t>(size)},
      {"root offset misaligned", size, 0, root_offset + 1},
      {"string longer than the buffer", size, string_length_at, 0x7FFFFFF0u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so one case's damage does not carry over.
    std::vector<uint64_t> buffer = valid;
    if (c.patch_at != SIZE_MAX) WriteU32(&buffer, c.patch_at, c.patch);
    LogCapture capture;
    AppOptions options;
    EXPECT_EQ(ApplyCairnServicesBuffer(Bytes(buffer), c.size, &options), nullptr);
    // An untouched record and a single line show that the refusal came before the mapping and its
    // warnings.
    EXPECT_EQ(FieldsOf(options), kNoFields);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{kIntegrityError});
  }
}

}  // namespace
}  // namespace cairn
