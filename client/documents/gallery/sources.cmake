# Template gallery, and the registration of the module pages with the main window.
target_sources(velmora_documents PRIVATE
  gallery/homepages.cpp gallery/homepages.h
  gallery/moblist.cpp gallery/moblist.h
)
