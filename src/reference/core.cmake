target_sources(osterval_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TypeImport.cpp)
