#include "json_schema.h"

#include <gtest/gtest.h>

#include "session_runner.h"

namespace mirdal::testing {

namespace {

using nlohmann::json;

bool has_type(const json& x, const std::string& type) {
    if (type == "null") return x.is_null();
    if (type == "boolean") return x.is_boolean();
    if (type == "integer") return x.is_number_integer();
    if (type == "number") return x.is_number();
    if (type == "string") return x.is_string();
    if (type == "array") return x.is_array();
    if (type == "object") return x.is_object();
    return false;
}

void check(const json& x, const json& rule, const json& root, const std::string& at, std::vector<std::string>& out) {
    if (rule.contains("$ref")) {
        const std::string ref = rule["$ref"];
        check(x, root.at(json::json_pointer(ref.substr(1))), root, at, out);
        return;
    }
    if (rule.contains("oneOf")) {
        int matches = 0;
        for (const json& alternative : rule["oneOf"]) {
            std::vector<std::string> faults;
            check(x, alternative, root, at, faults);
            matches += faults.empty();
        }
        if (matches != 1) out.push_back(at + ": matches " + std::to_string(matches) + " of oneOf");
        return;
    }
    if (rule.contains("type")) {
        const json& t = rule["type"];
        bool ok = false;
        if (t.is_string()) ok = has_type(x, t);
        else
            for (const json& one : t) ok = ok || has_type(x, one);
        if (!ok) {
            out.push_back(at + ": " + x.dump() + " is not of type " + t.dump());
            return;
        }
    }
    if (rule.contains("enum")) {
        bool found = false;
        for (const json& v : rule["enum"]) found = found || v == x;
        if (!found) out.push_back(at + ": " + x.dump() + " is not one of " + rule["enum"].dump());
    }
    if (x.is_object()) {
        if (rule.contains("required"))
            for (const json& key : rule["required"])
                if (!x.contains(key.get<std::string>())) out.push_back(at + ": lacks " + key.get<std::string>());
        const json properties = rule.value("properties", json::object());
        for (auto it = x.begin(); it != x.end(); ++it) {
            if (properties.contains(it.key())) check(it.value(), properties[it.key()], root, at + "/" + it.key(), out);
            else if (rule.contains("additionalProperties") && !rule["additionalProperties"].get<bool>())
                out.push_back(at + ": " + it.key() + " is not in the schema");
        }
    }
    if (x.is_array()) {
        if (rule.contains("minItems") && x.size() < rule["minItems"].get<std::size_t>())
            out.push_back(at + ": fewer than " + rule["minItems"].dump() + " items");
        if (rule.contains("maxItems") && x.size() > rule["maxItems"].get<std::size_t>())
            out.push_back(at + ": more than " + rule["maxItems"].dump() + " items");
        if (rule.contains("items"))
            for (std::size_t i = 0; i < x.size(); ++i)
                check(x[i], rule["items"], root, at + "/" + std::to_string(i), out);
    }
}

}  // namespace

std::vector<std::string> schema_faults(const json& document, const json& schema) {
    std::vector<std::string> out;
    check(document, schema, schema, "", out);
    return out;
}

json circuit_document(const std::string& text) {
    static const json schema = json::parse(read_file(source_path("circuit.schema.json")));
    const json document = json::parse(text);
    for (const std::string& fault : schema_faults(document, schema)) ADD_FAILURE() << "circuit.schema.json: " << fault;
    return document;
}

}  // namespace mirdal::testing
