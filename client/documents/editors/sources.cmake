target_sources(velmora_documents PRIVATE
  editors/editorbase.cpp editors/editorbase.h
  editors/editone.cpp editors/editone.h
  editors/edittwo.cpp editors/edittwo.h
  editors/lineitems.cpp editors/lineitems.h
  editors/fieldpanel.cpp editors/fieldpanel.h
  editors/designrules.cpp editors/designrules.h
  editors/designmode.cpp editors/designmode.h
)
