target_sources(osterval_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/JournalRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JournalCli.cpp)
