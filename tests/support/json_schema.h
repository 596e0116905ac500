#pragma once
// The JSON documents of `mirdal circuit --json` against the schema beside
// the README (circuit.schema.json): a small validator for the part of JSON
// Schema that file uses (type, enum, properties, required,
// additionalProperties, items, minItems, maxItems, oneOf, $ref).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mirdal::testing {

// Where the document departs from the schema: one line per fault, each
// with its JSON pointer. Empty when it conforms.
std::vector<std::string> schema_faults(const nlohmann::json& document, const nlohmann::json& schema);

// The circuit's document, parsed and checked against circuit.schema.json
// (a test failure per fault).
nlohmann::json circuit_document(const std::string& text);

}  // namespace mirdal::testing
