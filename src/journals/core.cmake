target_sources(osterval_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/JournalRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JournalServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JournalUpgrade.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnnexCreation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SalaryAnnex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JournalCli.cpp)
