# Home page of modules, the pieces it shares with the template gallery, and the picture loader.
target_sources(velmora_core PRIVATE
  home/editorregistry.cpp home/editorregistry.h
  home/homepage.cpp home/homepage.h
  home/hometexts.h
  home/imageloader.cpp home/imageloader.h
  home/modulepanels.cpp home/modulepanels.h
  home/modulerules.cpp home/modulerules.h
  home/moduletiles.cpp home/moduletiles.h
)
