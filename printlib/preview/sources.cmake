# The print engine and the preview window, built into the library's core.
target_sources(corlith_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/moneytext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printengine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gridrender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmpreview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmprint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmpagesetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/placing.h
)
target_include_directories(corlith_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
