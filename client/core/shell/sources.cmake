# Main window and its small pages and dialogs.
target_sources(velmora_core PRIVATE
  shell/calculator.cpp shell/calculator.h
  shell/entrypoints.cpp shell/entrypoints.h
  shell/icons.cpp shell/icons.h
  shell/mainwindow.cpp shell/mainwindow.h
  shell/mobiledialog.cpp shell/mobiledialog.h
  shell/modal.cpp shell/modal.h
  shell/screenarea.cpp shell/screenarea.h
  shell/settingsdialog.cpp shell/settingsdialog.h
  shell/updateprompt.cpp shell/updateprompt.h
  shell/welcomepage.cpp shell/welcomepage.h
)
