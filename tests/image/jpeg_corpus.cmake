# cmake -DCJPEG=... -DDJPEG=... -DDIR=... -P jpeg_corpus.cmake
# The JPEG part of the decoders' own corpus: DIR/source.ppm and DIR/small.ppm (made by
# make_corpus) encoded by cjpeg at every sampling, several qualities and restart intervals,
# with optimised tables, and as progressive and arithmetic-coded files the decoder must
# refuse. References are made as for the outside suite: djpeg -dct float -nosmooth -rgb.
# DIR/jpeg/MANIFEST.tsv uses the outside suite's columns.
set(out ${DIR}/jpeg)
file(MAKE_DIRECTORY ${out}/refs)
set(manifest "file\twidth\theight\tframe\tprecision\tcomponents(id:HxV)\tscans\tdri\tdqt_bits\texpect\twhy\tref\tref_rgb_sha256\n")

function(encode name source width height frame sampling restart expect why)
  execute_process(COMMAND ${CJPEG} ${ARGN} -outfile ${out}/${name}.jpg ${DIR}/${source}
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(status)
    message(FATAL_ERROR "cjpeg ${ARGN} ${source}: ${error}")
  endif()
  set(ref -)
  if(expect STREQUAL "decode")
    set(ref refs/${name}.ppm)
    execute_process(COMMAND ${DJPEG} -dct float -nosmooth -rgb -pnm -outfile ${out}/${ref} ${out}/${name}.jpg
                    RESULT_VARIABLE status ERROR_VARIABLE error)
    if(status)
      message(FATAL_ERROR "djpeg ${name}.jpg: ${error}")
    endif()
  endif()
  set(manifest "${manifest}${name}.jpg\t${width}\t${height}\t${frame}\t8\t${sampling}\t-\t${restart}\t8\t${expect}\t${why}\t${ref}\t-\n" PARENT_SCOPE)
endfunction()

set(samplings 2x2 2x1 1x2 1x1 grey)
foreach(sampling ${samplings})
  if(sampling STREQUAL "grey")
    set(layout -grayscale)
    set(components 1:1x1)
  else()
    set(layout -sample ${sampling},1x1,1x1)
    set(components "1:${sampling},2:1x1,3:1x1")
  endif()
  foreach(quality 30 75 95)
    foreach(restart 0 1 5B)
      set(name s${sampling}_q${quality}_r${restart})
      encode(${name} source.ppm 227 149 SOF0 ${components} ${restart} decode "baseline ${sampling} quality ${quality}"
             -baseline -quality ${quality} ${layout} -restart ${restart})
    endforeach()
  endforeach()
  encode(s${sampling}_optimised source.ppm 227 149 SOF0 ${components} 0 decode "optimised Huffman tables"
         -baseline -optimize ${layout})
  encode(s${sampling}_small small.ppm 33 17 SOF0 ${components} 2 decode "partial MCUs at both edges"
         -baseline -quality 85 ${layout} -restart 2B)
  encode(s${sampling}_progressive source.ppm 227 149 SOF2 ${components} 0 reject "progressive (SOF2)"
         -progressive ${layout})
  encode(s${sampling}_arithmetic source.ppm 227 149 SOF9 ${components} 0 reject "arithmetic coding (SOF9)"
         -arithmetic ${layout})
endforeach()
file(WRITE ${out}/MANIFEST.tsv "${manifest}")
