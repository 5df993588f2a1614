# Spreadsheet files: a widget-free library (write .xlsx/.xls, read .xlsx) and the window
# routines that the lists, the statistics pages and the import window call.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(ORCUS REQUIRED IMPORTED_TARGET liborcus-0.17)
add_library(velmora_sheets STATIC
  excel/sheetfile.cpp excel/sheetfile.h excel/sheetformats.h
  excel/xlswriter.cpp
  excel/xlsxreader.cpp
)
target_include_directories(velmora_sheets PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(velmora_sheets PUBLIC vcommon Qt6::Core PRIVATE PkgConfig::XLSXWRITER PkgConfig::ORCUS)
target_sources(velmora_documents PRIVATE
  excel/excel.cpp excel/excel.h
  excel/oneimport.cpp excel/oneimport.h
)
target_link_libraries(velmora_documents PUBLIC velmora_sheets)
