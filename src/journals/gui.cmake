target_sources(osterval_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FrmJournalTools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrmSaisie.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrmJournaux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Screens.cpp
)
