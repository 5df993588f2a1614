# The print engine and the preview window, built into the library's core.
target_sources(corlith_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/moneytext.cpp
)
target_include_directories(corlith_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
