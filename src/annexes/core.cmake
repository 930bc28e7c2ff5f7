target_sources(osterval_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AnnexCatalog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnnexRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnnexServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EntryRules.cpp)
