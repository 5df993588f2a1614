# Document lists: one page of a module's documents, with search, paging, totals and the editors.
target_sources(velmora_documents PRIVATE
  lists/detailgrid.cpp lists/detailgrid.h
  lists/listpage.cpp lists/listpage.h
  lists/listrules.cpp lists/listrules.h
  lists/registration.cpp
  lists/templatecolumns.cpp lists/templatecolumns.h
)
