# The template designer and the design-time look of the elements, built into the library's core.
target_sources(corlith_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/toolpaint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolmouse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmdesignmain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/propertymodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolproperty.cpp
)
target_include_directories(corlith_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
