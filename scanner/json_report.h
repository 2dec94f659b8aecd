// The JSON form of a scan, a comparison and a failed load (see the README's table of
// fields). SCHEMA_VERSION changes whenever a field changes meaning or is removed.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "report_model.h"

constexpr int JSON_SCHEMA_VERSION = 1;

nlohmann::ordered_json scan_json(const ScanModel& scan, const ReportSettings& settings);
nlohmann::ordered_json compare_json(const CompareModel& comparison, const ReportSettings& settings);
nlohmann::ordered_json error_json(const std::string& message, int exit_status);

// The document as written: indented by two blanks, ending in a line end.
std::string json_text(const nlohmann::ordered_json& document);
