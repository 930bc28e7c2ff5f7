target_sources(osterval_report PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/JournalReports.h
  ${CMAKE_CURRENT_LIST_DIR}/JournalReports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JournalPrintCli.cpp)
