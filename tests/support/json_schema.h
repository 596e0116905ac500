#pragma once
// The JSON documents of `mirdal circuit --json` against their schema
// (circuit.schema.json at the top of the source tree), checked by
// Debian's python3-jsonschema.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mirdal::testing {

// Where the document departs from circuit.schema.json: one line per fault,
// "PATH: what is wrong", PATH the keys down to it ("designs/0/verdict").
// Empty when it conforms; one line saying so where the check cannot run.
std::vector<std::string> schema_faults(const nlohmann::json& document);

// The circuit's document, parsed and checked against the schema (a test
// failure per fault).
nlohmann::json circuit_document(const std::string& text);

}  // namespace mirdal::testing
