target_sources(osterval_report PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PrintCli.cpp)
