# nlohmann/json (header-only, Debian's nlohmann-json3-dev) as the target kestrin::json: the
# WebQuery reply reader's JSON parser. KESTRIN_JSON_INCLUDE_DIR may name a folder that holds
# nlohmann/ alone (a cross compiler must not see the host's whole /usr/include).
set(KESTRIN_JSON_INCLUDE_DIR "" CACHE PATH "Folder holding nlohmann/json.hpp")
if(KESTRIN_JSON_INCLUDE_DIR)
    set(_json_dir "${KESTRIN_JSON_INCLUDE_DIR}")
else()
    find_path(_json_dir nlohmann/json.hpp REQUIRED)
endif()
add_library(kestrin_json INTERFACE)
add_library(kestrin::json ALIAS kestrin_json)
target_include_directories(kestrin_json SYSTEM INTERFACE "${_json_dir}")
# Without its stream operators: the reader reads from memory alone.
target_compile_definitions(kestrin_json INTERFACE JSON_NO_IO)
