// SavePng: a WIC encoder writing a BGRA picture as PNG.
#include "pngfile.h"

#include <wincodec.h>
#include <wrl/client.h>

#include "qkresult.h"

using Microsoft::WRL::ComPtr;

// One picture goes through a chain of WIC objects: a factory makes the file stream, the stream
// backs an encoder, and the encoder yields one frame. The first failing call ends the function
// with its result; the file is opened for writing before any pixel is encoded, so a later failure
// can leave an incomplete one behind.
HRESULT SavePng(const std::wstring &path, UINT width, UINT height, const BYTE *pixels) {
  ComPtr<IWICImagingFactory> factory;
  RETURN_IF_FAILED(
      CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.GetAddressOf())));
  ComPtr<IWICStream> stream;
  RETURN_IF_FAILED(factory->CreateStream(stream.GetAddressOf()));
  RETURN_IF_FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE));
  ComPtr<IWICBitmapEncoder> encoder;
  RETURN_IF_FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.GetAddressOf()));
  RETURN_IF_FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache));
  ComPtr<IWICBitmapFrameEncode> frame;
  RETURN_IF_FAILED(encoder->CreateNewFrame(frame.GetAddressOf(), nullptr));
  RETURN_IF_FAILED(frame->Initialize(nullptr));
  RETURN_IF_FAILED(frame->SetSize(width, height));
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  RETURN_IF_FAILED(frame->SetPixelFormat(&format));
  // SetPixelFormat writes back the format the encoder will really use. Any other layout would
  // misread the BGRA bytes, so it is refused.
  RETURN_HR_IF(WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT, !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA));
  // Rows have no padding: a picture 100 wide has a stride of 400 bytes, and 50 such rows make
  // 20000.
  UINT stride = width * 4;
  RETURN_IF_FAILED(frame->WritePixels(height, stride, stride * height, const_cast<BYTE *>(pixels)));
  RETURN_IF_FAILED(frame->Commit());
  return encoder->Commit();
}
