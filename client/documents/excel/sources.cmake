# Spreadsheet files: a widget-free library (write .xlsx/.xls, read .xlsx) and the window
# routines that the lists, the statistics pages and the import window call.
# The reading and writing, with libxlsxwriter and libzip, is the module libvelmora_sheetio.so
# (loaded on first use, see sheetio.h); velmora_sheets is what programs link.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
add_library(velmora_sheetio MODULE
  excel/sheetio_module.cpp excel/sheetio.h
  excel/sheetbasics.cpp
  excel/sheetfile.cpp excel/sheetfile.h excel/sheetformats.h
  excel/xlswriter.cpp
  excel/xlsxreader.cpp excel/xmlscan.cpp excel/xmlscan.h
)
target_include_directories(velmora_sheetio PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(velmora_sheetio PRIVATE vcommon Qt6::Core PkgConfig::XLSXWRITER PkgConfig::LIBZIP)
# Only the entry is exported, and the module's calls stay inside it.
set_target_properties(velmora_sheetio PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON AUTOMOC OFF)
target_link_options(velmora_sheetio PRIVATE -Wl,-Bsymbolic)

add_library(velmora_sheets STATIC
  excel/sheetfront.cpp excel/sheetio.h
  excel/sheetbasics.cpp excel/sheetfile.h
)
target_include_directories(velmora_sheets PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(velmora_sheets PUBLIC vcommon velmora_moduleload Qt6::Core)
add_dependencies(velmora_sheets velmora_sheetio)
target_sources(velmora_documents PRIVATE
  excel/excel.cpp excel/excel.h
  excel/oneimport.cpp excel/oneimport.h
)
target_link_libraries(velmora_documents PUBLIC velmora_sheets)
