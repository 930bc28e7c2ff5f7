target_sources(osterval_report PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AnnexPrintouts.h
  ${CMAKE_CURRENT_LIST_DIR}/AnnexPrintouts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnnexPrintCli.cpp)
