target_sources(osterval_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FrmGeneration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrmTableauRecap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrmVerificationFichiers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreenParts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Screens.cpp
)
