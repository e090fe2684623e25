/*
 * Parses the embedded schema with the FlatBuffers parser and turns each table into one line of
 * text, which is compared with a fixed list. A renamed, retyped, moved, added or removed field
 * therefore shows up as a readable difference. The root type is checked separately, since the
 * lines do not carry it.
 */
#include "app/cairn_services_schema.h"

#include <flatbuffers/idl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cairn {
namespace {

// Writes a type as the expected lines spell it. A vector recurses into its element type, so a
// vector of ApiKey gives "[ApiKey]".
std::string TypeName(const flatbuffers::Type& type) {
  switch (type.base_type) {
    case flatbuffers::BASE_TYPE_STRING:
      return "string";
    case flatbuffers::BASE_TYPE_INT:
      return "int";
    case flatbuffers::BASE_TYPE_STRUCT:
      return type.struct_def->name;
    case flatbuffers::BASE_TYPE_VECTOR:
      return "[" + TypeName(type.VectorType()) + "]";
    default:
      // No expected line contains "?", so a field of a type not handled above fails the comparison
      // instead of passing unnoticed.
      return "?";
  }
}

// The embedded schema declares exactly these tables and fields, in this order: a field's
// identifier is its position, so the order is part of the file format.
TEST(CairnServicesSchemaTest, DeclaresTheConfigurationLayout) {
  const std::vector<std::string> expected = {
      "ProjectInfo: project_number string, cairn_url string, project_id string, "
      "storage_bucket string",
      "AndroidClientInfo: package_name string",
      "ClientInfo: mobilesdk_app_id string, android_client_info AndroidClientInfo",
      "AndroidInfo: package_name string, certificate_hash string",
      "OAuthClient: client_id string, client_type int, android_info AndroidInfo",
      "ApiKey: current_key string",
      "AnalyticsProperty: tracking_id string",
      "AnalyticsService: status int, analytics_property AnalyticsProperty",
      "AppInviteService: status int",
      "AdsService: status int, test_banner_ad_unit_id string, test_interstitial_ad_unit_id "
      "string, analytics_service AnalyticsService",
      "Services: analytics_service AnalyticsService, appinvite_service AppInviteService, "
      "ads_service AdsService",
      "Client: client_info ClientInfo, oauth_client [OAuthClient], api_key [ApiKey], services "
      "Services",
      "CairnServices: project_info ProjectInfo, client [Client], configuration_version string",
  };

  flatbuffers::Parser parser;
  ASSERT_TRUE(parser.Parse(kCairnServicesSchema)) << parser.error_;
  std::vector<std::string> tables;
  for (const flatbuffers::StructDef* table : parser.structs_.vec) {
    // The parser keeps structs and tables in one list. A struct has a fixed layout without the
    // per-field offsets that let tables grow, so it must not replace a table.
    EXPECT_FALSE(table->fixed) << table->name << " is a struct, not a table";
    EXPECT_EQ(table->defined_namespace->GetFullyQualifiedName(table->name),
              "cairn.fbs." + table->name);
    std::string line = table->name + ":";
    for (size_t i = 0; i < table->fields.vec.size(); ++i) {
      const flatbuffers::FieldDef& field = *table->fields.vec[i];
      // An explicit id attribute could give a field a slot other than its position. Slots start at
      // 4 and go up by 2, so project_number must have 4 and cairn_url 6.
      EXPECT_EQ(field.value.offset,
                flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(i)))
          << table->name << "." << field.name;
      line += (i == 0 ? " " : ", ") + field.name + " " + TypeName(field.value.type);
    }
    tables.push_back(line);
  }
  EXPECT_EQ(tables, expected);
  ASSERT_NE(parser.root_struct_def_, nullptr);
  EXPECT_EQ(parser.root_struct_def_->name, "CairnServices");
}

}  // namespace
}  // namespace cairn
