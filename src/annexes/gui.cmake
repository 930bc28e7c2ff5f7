target_sources(osterval_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FrmAnnexes.h
  ${CMAKE_CURRENT_LIST_DIR}/FrmAnnexes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Screens.cpp
)
