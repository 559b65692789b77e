var VTconfig={
   "VT" : {
      "PanoramaSet" : {
         "Panorama" : [
            {
               "PanoPoperty" : {
                  "VTinit" : {
                     "attributes" : {
                        "VTfov" : "70",
                        "VTpan" : "0",
                        "VTtilt" : "0"
                     }
                  },
                  "VTmax" : {
                     "attributes" : {
                        "VTfov" : "100",
                        "VTpan" : "180",
                        "VTtilt" : "90"
                     }
                  },
                  "VTmin" : {
                     "attributes" : {
                        "VTfov" : "10",
                        "VTpan" : "-180",
                        "VTtilt" : "-90"
                     }
                  },
                  "attributes" : {
                     "VTtype" : "custom"
                  }
               },
               "VTimages" : {
                  "VTmoblie" : {
                     "VTimage" : [
                        {
                           "attributes" : {
                              "VTpath" : "VTscene/Pano/Iphone/Pano_0.jpg",
                              "VTtype" : "right"
                           }
                        },
                        {
                           "attributes" : {
                              "VTpath" : "VTscene/Pano/Iphone/Pano_1.jpg",
                              "VTtype" : "front"
                           }
                        },
                        {
                           "attributes" : {
                              "VTpath" : "VTscene/Pano/Iphone/Pano_2.jpg",
                              "VTtype" : "left"
                           }
                        },
                        {
                           "attributes" : {
                              "VTpath" : "VTscene/Pano/Iphone/Pano_3.jpg",
                              "VTtype" : "backend"
                           }
                        },
                        {
                           "attributes" : {
                              "VTpath" : "VTscene/Pano/Iphone/Pano_4.jpg",
                              "VTtype" : "top"
                           }
                        },
                        {
                           "attributes" : {
                              "VTpath" : "VTscene/Pano/Iphone/Pano_5.jpg",
                              "VTtype" : "bottom"
                           }
                        }
                     ]
                  },
                  "VTpc" : {
                     "VTimage" : [
                        {
                           "attributes" : {
                              "VTpath" : "VTscene/Pano/Ipad/Pano_0.jpg",
                              "VTtype" : "right"
                           }
                        },
                        {
                           "attributes" : {
                              "VTpath" : "VTscene/Pano/Ipad/Pano_1.jpg",
                              "VTtype" : "front"
                           }
                        },
                        {
                           "attributes" : {
                              "VTpath" : "VTscene/Pano/Ipad/Pano_2.jpg",
                              "VTtype" : "left"
                           }
                        },
                        {
                           "attributes" : {
                              "VTpath" : "VTscene/Pano/Ipad/Pano_3.jpg",
                              "VTtype" : "backend"
                           }
                        },
                        {
                           "attributes" : {
                              "VTpath" : "VTscene/Pano/Ipad/Pano_4.jpg",
                              "VTtype" : "top"
                           }
                        },
                        {
                           "attributes" : {
                              "VTpath" : "VTscene/Pano/Ipad/Pano_5.jpg",
                              "VTtype" : "bottom"
                           }
                        }
                     ]
                  },
                  "attributes" : {
                     "VTtype" : "Cube"
                  }
               },
               "VTpreview" : {
                  "attributes" : {
                     "VTpath" : "VTscene/Pano/preview.jpg"
                  }
               },
               "attributes" : {
                  "VTid" : "vid",
                  "VTmode" : "standard",
                  "VTspeed" : "10"
               }
            }
         ]
      },
      "SystemInfo" : {
         "ViewerPort" : {
            "attributes" : {
               "VTbgcolor" : "#000000",
               "VTbgimage" : "",
               "VTheight" : "600",
               "VTleft" : "0",
               "VTtop" : "0",
               "VTtype" : "mainwindow",
               "VTwidth" : "800",
               "VTzindex" : "0",
               "WinInfo" : {
                  "VTloadimg" : "VTimages/loading.gif",
                  "WinDisplay" : "none",
                  "WinId" : "ShowWindow",
                  "WinPos" : "absolute",
                  "zIndex" : "10002"
               }
            }
         },
         "attributes" : {
            "VTbgcolor" : "#FFFFFF",
            "VTbgimage" : "",
            "VTheight" : "600",
            "VTisRejusted" : "true",
            "VTmode" : "fullscreen",
            "VTtitle" : "Made in qv",
            "VTtype" : "",
            "VTwidth" : "800"
         }
      }
   }
}
