# Statistics pages: grouped totals as a table and a bar chart.
# The chart's drawing, with Qt Charts, is the module libvelmora_chart.so (loaded when the first
# chart is built, see statchartbody.h): the program itself does not link Qt Charts.
target_sources(velmora_documents PRIVATE
  statistics/statchart.cpp statistics/statchart.h statistics/statchartbody.h
  statistics/statcombo.cpp statistics/statcombo.h
  statistics/statlogic.cpp statistics/statlogic.h
  statistics/statpage.cpp statistics/statpage.h
  statistics/stattexts.h
)
add_library(velmora_chart MODULE statistics/statchart_module.cpp statistics/statchartbody.h)
target_include_directories(velmora_chart PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(velmora_chart PRIVATE Qt6::Widgets Qt6::Charts nlohmann_json::nlohmann_json)
# Only the entry is exported, and the module's calls stay inside it.
set_target_properties(velmora_chart PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON AUTOMOC OFF)
target_link_options(velmora_chart PRIVATE -Wl,-Bsymbolic)
add_dependencies(velmora_documents velmora_chart)
