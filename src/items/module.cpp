// Library entry; the sources of this folder are globbed.
