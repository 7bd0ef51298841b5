#pragma once
// JSON as the commands speak it: objects keep their members in insertion
// order, so a record serialises in the order its fields are declared.
#include <nlohmann/json.hpp>
#include <optional>

using Json = nlohmann::ordered_json;

// An absent optional value is written as null.
namespace nlohmann {
template <typename T>
struct adl_serializer<std::optional<T>> {
    static void to_json(ordered_json& j, const std::optional<T>& v) {
        if (v) j = *v; else j = nullptr;
    }
    static void to_json(json& j, const std::optional<T>& v) {
        if (v) j = *v; else j = nullptr;
    }
};
}  // namespace nlohmann

// Declares to_json for a record, fields in the given order. Field names are
// the JSON names (camelCase).
// Records are only ever written, never read back, so only to_json is made.
#define ORLINDE_RECORD(Type, ...)                                                        \
    inline void to_json(Json& nlohmann_json_j, const Type& nlohmann_json_t) {            \
        nlohmann_json_j = Json::object();                                                \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))         \
    }
