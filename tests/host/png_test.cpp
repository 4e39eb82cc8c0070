// SavePng writes what a PNG decoder reads back pixel for pixel, alpha included.
#include <gtest/gtest.h>
#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "pngfile.h"

using Microsoft::WRL::ComPtr;

TEST(SavePng, RoundTripsThroughTheDecoder) {
  CoInitialize(nullptr);
  const UINT w = 3, h = 2;
  // Six pixels of four bytes in the order blue, green, red, alpha, so the first is opaque red.
  // White with alpha 0 and the pixel with alpha 128 would come back changed if colours were
  // multiplied by alpha on the way.
  std::vector<BYTE> pixels = {0,  0,  255, 255, 0,   255, 0,   255, 255, 0, 0, 255,
                              10, 20, 30,  128, 255, 255, 255, 0,   1,   2, 3, 255};
  wchar_t dir[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  // With 0 as the number, this call also creates the file, so SavePng has to replace an existing
  // one.
  GetTempFileNameW(dir, L"png", 0, path);
  ASSERT_EQ(S_OK, SavePng(path, w, h, pixels.data()));

  ComPtr<IWICImagingFactory> factory;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(factory.GetAddressOf())));
  ComPtr<IWICBitmapDecoder> decoder;
  ASSERT_EQ(S_OK, factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad,
                                                     decoder.GetAddressOf()));
  GUID container = {};
  decoder->GetContainerFormat(&container);
  EXPECT_TRUE(IsEqualGUID(GUID_ContainerFormatPng, container));
  ComPtr<IWICBitmapFrameDecode> frame;
  ASSERT_EQ(S_OK, decoder->GetFrame(0, frame.GetAddressOf()));
  UINT rw = 0, rh = 0;
  frame->GetSize(&rw, &rh);
  EXPECT_EQ(w, rw);
  EXPECT_EQ(h, rh);
  ComPtr<IWICFormatConverter> converter;
  factory->CreateFormatConverter(converter.GetAddressOf());
  converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                        WICBitmapPaletteTypeCustom);
  std::vector<BYTE> back(pixels.size());
  // Rows are tightly packed: 3 pixels of 4 bytes make a stride of 12.
  ASSERT_EQ(S_OK, converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(back.size()), back.data()));
  EXPECT_EQ(pixels, back);
  // The decoder can keep the file open, so both objects are released before it is deleted.
  frame.Reset();
  decoder.Reset();
  DeleteFileW(path);
  EXPECT_NE(S_OK, SavePng(L"Z:\\no\\such\\folder\\x.png", w, h, pixels.data()));
}
