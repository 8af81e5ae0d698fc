// The shipped JSON Schema of dornick's --json document, and a validator for the subset of
// JSON Schema it uses, for the end-to-end tests that read such documents.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "platform/File.h"

namespace kestrin::tool::e2e {

using Json = nlohmann::json;

// The type "integer" goes by how the parser stored the number, so 3 passes and 3.0 does not. An
// unlisted type name also fails the running test, so it cannot pass for an ordinary mismatch.
inline bool HasType(const Json& value, const std::string& type) {
    if (type == "object") return value.is_object();
    if (type == "array") return value.is_array();
    if (type == "string") return value.is_string();
    if (type == "integer") return value.is_number_integer();
    if (type == "boolean") return value.is_boolean();
    if (type == "null") return value.is_null();
    ADD_FAILURE() << "the validator does not know the type " << type;
    return false;
}

// Every way value breaks schema, each with the path to where; empty when it holds.
inline void Validate(const Json& schema, const Json& value, const std::string& at,
                     std::vector<std::string>& faults) {
    // A keyword missing here is reported as a fault rather than ignored, so a schema cannot rely
    // on a rule that goes unchecked. Supporting another keyword takes both an entry here and a
    // check below.
    static const std::vector<std::string> known = {"$schema",  "$id",        "title",
                                                   "type",     "const",      "enum",
                                                   "required", "properties", "additionalProperties",
                                                   "items",    "minimum",    "maximum",
                                                   "pattern"};
    for (const auto& [key, ignored] : schema.items()) {
        if (std::find(known.begin(), known.end(), key) == known.end())
            faults.push_back(at + ": the validator does not know the keyword " + key);
    }
    if (schema.contains("type")) {
        const Json& type = schema["type"];
        bool any = false;
        // A single type name is wrapped in an array, so "string" and ["string", "null"] take the
        // same loop; one match is enough.
        for (const Json& one : type.is_array() ? type : Json::array({type}))
            any = any || HasType(value, one.get<std::string>());
        if (!any) {
            faults.push_back(at + ": " + value.dump() + " is not of type " + type.dump());
            // With the wrong type, the remaining checks would only pile further faults onto the
            // same cause.
            return;
        }
    }
    if (schema.contains("const") && value != schema["const"])
        faults.push_back(at + ": " + value.dump() + " is not " + schema["const"].dump());
    if (schema.contains("enum")) {
        const Json& options = schema["enum"];
        if (std::find(options.begin(), options.end(), value) == options.end())
            faults.push_back(at + ": " + value.dump() + " is none of " + options.dump());
    }
    // Both bounds are inclusive: a minimum of 0 accepts 0 and reports -1. The guard matters
    // because the library also orders values of different types.
    if (value.is_number()) {
        if (schema.contains("minimum") && value < schema["minimum"])
            faults.push_back(at + ": " + value.dump() + " is below the minimum");
        if (schema.contains("maximum") && value > schema["maximum"])
            faults.push_back(at + ": " + value.dump() + " is above the maximum");
    }
    // The search is unanchored: the pattern "b" accepts "abc", so matching the whole string takes
    // ^ and $ in the schema.
    if (value.is_string() && schema.contains("pattern") &&
        !std::regex_search(value.get<std::string>(),
                           std::regex(schema["pattern"].get<std::string>())))
        faults.push_back(at + ": " + value.dump() + " does not match the pattern");
    if (value.is_object()) {
        for (const Json& key : schema.value("required", Json::array())) {
            if (!value.contains(key.get<std::string>()))
                faults.push_back(at + ": lacks " + key.get<std::string>());
        }
        const Json properties = schema.value("properties", Json::object());
        // The path grows with each level: from "$", the first element of the member "runs" is
        // reported as "$.runs[0]". Members not named in the schema pass unless
        // additionalProperties is false.
        for (const auto& [key, member] : value.items()) {
            if (properties.contains(key))
                Validate(properties[key], member, at + "." + key, faults);
            else if (schema.value("additionalProperties", true) == false)
                faults.push_back(at + ": holds " + key + ", which the schema does not name");
        }
    }
    if (value.is_array() && schema.contains("items")) {
        for (std::size_t i = 0; i < value.size(); ++i)
            Validate(schema["items"], value[i], at + "[" + std::to_string(i) + "]", faults);
    }
}

inline const Json& ShippedSchema() {
    // Parsed on the first call and kept, so the returned reference stays valid between calls. Text
    // that is not JSON throws, and the next call then tries again.
    static const Json schema = [] {
        std::string text;
        EXPECT_TRUE(platform::ReadWholeFile(DORNICK_OUTCOME_SCHEMA, text));
        return Json::parse(text);
    }();
    return schema;
}

}  // namespace kestrin::tool::e2e
