target_sources(osterval_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FrmTiers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrmPersonnel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrmTypeRetenue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Screens.cpp
)
