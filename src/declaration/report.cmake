target_sources(osterval_report PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Certificates.h
  ${CMAKE_CURRENT_LIST_DIR}/Certificates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CertificateCli.cpp)
