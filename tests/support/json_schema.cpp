/*
 * Checks a JSON document against the schema by handing a dumped copy to a Python script and
 * reading the faults back from its printed lines, which circuit_document then turns into test
 * failures.
 */
#include "json_schema.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "session_runner.h"
#include "tools.h"

namespace mirdal::testing {

std::vector<std::string> schema_faults(const nlohmann::json& document) {
    ScratchFolder dir;
    const std::string path = dir / "document.json";
    // The unnamed stream closes at the end of this statement, so the file is complete on disk
    // before Python opens it.
    std::ofstream(path) << document.dump();
    // Every error of the validator the schema's $schema names; "checked"
    // last, so that a check that did not run is not taken for a pass.
    const std::string out = run_python(
        "import json, jsonschema\n"
        "schema = json.load(open('" + source_path("circuit.schema.json") + "'))\n"
        "document = json.load(open('" + path + "'))\n"
        "validator = jsonschema.validators.validator_for(schema)(schema)\n"
        "for e in sorted(validator.iter_errors(document), key=lambda e: list(map(str, e.absolute_path))):\n"
        "    print('/'.join(map(str, e.absolute_path)) + ': ' + e.message.replace('\\n', ' '))\n"
        "print('checked')\n");
    std::vector<std::string> faults = split_lines(out);
    if (faults.empty() || faults.back() != "checked")
        return {"the schema check did not run: it needs /usr/bin/python3 with python3-jsonschema"};
    // With the marker gone, a conforming document leaves an empty list.
    faults.pop_back();
    return faults;
}

nlohmann::json circuit_document(const std::string& text) {
    const nlohmann::json document = nlohmann::json::parse(text);
    // ADD_FAILURE does not stop the test, so the caller still gets a document that departs from
    // the schema.
    for (const std::string& fault : schema_faults(document)) ADD_FAILURE() << "circuit.schema.json: " << fault;
    return document;
}

}  // namespace mirdal::testing
