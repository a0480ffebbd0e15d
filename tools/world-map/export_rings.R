# Writes every ring of Natural Earth's 1:50m admin-0 countries (the Debian
# package r-cran-rnaturalearthdata, object countries50) to standard output,
# one ring a line:
#   iso_a2 <TAB> adm0_a3 <TAB> hole (0 or 1) <TAB> lon lat lon lat ...
# An iso_a2 the data lacks is written as "-". Features keep the package's
# order, rings their order inside a feature, so a re-run writes the same text.
suppressMessages(library(sp))
countries <- rnaturalearthdata::countries50
codes <- as.character(countries@data$iso_a2)
a3 <- as.character(countries@data$adm0_a3)
out <- character(0)
for (i in seq_along(countries@polygons)) {
  code <- if (is.na(codes[i]) || codes[i] == "" || codes[i] == "-99") "-" else codes[i]
  for (ring in countries@polygons[[i]]@Polygons) {
    xy <- ring@coords
    numbers <- sprintf("%.9f %.9f", xy[, 1], xy[, 2])
    out <- c(out, paste(code, a3[i], if (ring@hole) "1" else "0", paste(numbers, collapse = " "), sep = "\t"))
  }
}
writeLines(out)
