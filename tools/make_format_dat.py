#!/usr/bin/env python3
"""Writes the shipped profile catalog data/format.dat.

The catalog is line-oriented tagged text read by profiles/profile_catalog.cpp.
Its first line is the product's opening tag (the reader skips it), then one
block per profile, then "</Product>". Run from the source tree:

    python3 tools/make_format_dat.py            # writes data/format.dat
    python3 tools/make_format_dat.py --check    # fails when the file is stale

Each profile's own size, rates and codecs are checked to be among its choice
lists (in the item forms the settings panel looks for) before anything is
written; tests/profiles checks the result against the bound FFmpeg.
"""
import os
import sys

# ---------------------------------------------------------------- choice lists

def sizes(*pairs, keep=False):
    items = ['"Keep Original"'] if keep else []
    items += ['%d*%d' % p for p in pairs]
    return ','.join(items)

def fps(*rates):
    return ','.join('%s fps' % r for r in rates)

def kbps(*rates):
    return ','.join('%s kbps' % r for r in rates)

def hz(*rates):
    return ','.join('%d Hz' % r for r in rates)

CHANNEL_TEXT = {1: '1 Channel Mono', 2: '2 Channels Stereo', 6: '6 Channels'}

def chans(*counts):
    return ','.join(CHANNEL_TEXT.get(c, str(c)) for c in counts)

# Frame rates
FPS_ALL = fps(12, 15, 20, 23.976, 24, 25, 29.97, 30, 50, 59.94, 60)
FPS_DEVICE = fps(12, 15, 20, 23.976, 24, 25, 29.97, 30)
FPS_HD = fps(23.976, 24, 25, 29.97, 30, 50, 59.94, 60)
FPS_PAL = fps(25)
FPS_NTSC = fps(29.97)
FPS_TV = fps(23.976, 25, 29.97)

# Video bit rates
VBR_ALL = kbps(256, 384, 512, 768, 1000, 1200, 1500, 2000, 2500, 3000, 4000, 5000, 6000, 8000)
VBR_SMALL = kbps(128, 192, 256, 384, 512, 768, 1000)
VBR_DEVICE = kbps(256, 384, 512, 768, 1000, 1200, 1500, 2000, 2500, 3000)
VBR_HD = kbps(2000, 3000, 4000, 5000, 6000, 8000, 10000, 12000, 15000, 20000)
VBR_DVD = kbps(3000, 4000, 5000, 6000, 8000, 9000)
VBR_VCD = kbps(1150)
VBR_WEB = kbps(256, 384, 512, 768, 1000, 1500, 2000, 2500)

# Audio bit rates
ABR_ALL = kbps(32, 48, 64, 96, 112, 128, 160, 192, 224, 256, 320)
ABR_AAC = kbps(32, 48, 64, 96, 128, 160, 192, 256, 320)
ABR_LOW = kbps(12.2, 16, 24, 32, 48, 64, 96, 128)
ABR_AC3 = kbps(192, 224, 256, 384, 448, 640)
ABR_MP2 = kbps(128, 160, 192, 224, 256, 320, 384)
ABR_VCD = kbps(224)
ABR_PCM = kbps(705.6, 768, 1411.2, 1536)
ABR_DV = kbps(1536)

# Sample rates
SR_ALL = hz(8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000)
SR_COMMON = hz(22050, 32000, 44100, 48000)
SR_FLASH = hz(11025, 22050, 44100)
SR_DVD = hz(48000)
SR_VCD = hz(44100)
SR_LOW = hz(8000, 16000, 22050, 32000, 44100)

CH_12 = chans(1, 2)
CH_126 = chans(1, 2, 6)
CH_2 = chans(2)
CH_26 = chans(2, 6)

# Sizes
SD_SIZES = [(320, 240), (480, 272), (640, 360), (640, 480), (720, 480), (720, 576), (854, 480), (960, 540),
            (1024, 576), (1280, 720), (1920, 1080)]
HD_SIZES = [(1280, 720), (1440, 1080), (1920, 1080)]
DVD_SIZES = [(720, 480), (720, 576)]

# ---------------------------------------------------------------- profiles

CATALOG = []

# The catalog's version. Profiles are only ever appended (at the end of the
# file, so each keeps its Id, and the sort puts them at their category's
# end); each carries the version that added it, so stored profile numbers of
# an older catalog can be mapped onto this one.
CATALOG_VERSION = 2
CATALOG_VERSION_OF_NEW = 1  # the version given to the profiles defined from here on

def profile(category, icon, ext, code, name, description, *, size=None, size_list=None, keep=False,
            fps_list=None, rate=None, vbr_list=None, vbr=0, venc='', venc_list='',
            abr_list=ABR_ALL, abr=128, sr_list=SR_COMMON, sr=44100, ch_list=CH_12, ch=2,
            aenc='', aenc_list='', norm=None, pix_fmt='', level='', vprofile='', vtag='', target=0,
            sample_fmt=''):
    """rate/vbr/abr are in the units the panel shows (fps, kbps); size None = audio only,
    keep = same size (and frame rate) as the source; target = bytes the output is to fit."""
    CATALOG.append(dict(category=category, icon=icon, ext=ext, code=code, name=name, description=description,
                        size=size, size_list=size_list, keep=keep, fps_list=fps_list, rate=rate,
                        vbr_list=vbr_list, vbr=vbr, venc=venc, venc_list=venc_list, abr_list=abr_list, abr=abr,
                        sr_list=sr_list, sr=sr, ch_list=ch_list, ch=ch, aenc=aenc, aenc_list=aenc_list, norm=norm,
                        pix_fmt=pix_fmt, level=level, vprofile=vprofile, vtag=vtag, target=target,
                        sample_fmt=sample_fmt, since=CATALOG_VERSION_OF_NEW))

def video(category, icon, ext, code, name, description, size, *, sizes_=None, fps_list=FPS_ALL, rate=29.97,
          vbr_list=VBR_ALL, vbr=1500, **kw):
    size_list = sizes_ if sizes_ is not None else globals()['sizes'](*SD_SIZES)
    profile(category, icon, ext, code, name, description, size=size, size_list=size_list, fps_list=fps_list,
            rate=rate, vbr_list=vbr_list, vbr=vbr, **kw)

def keep_video(category, icon, ext, code, name, description, *, vbr_list=VBR_ALL, vbr=2500, **kw):
    profile(category, icon, ext, code, name, description, size=(-1, -1),
            size_list=sizes(*SD_SIZES, keep=True), keep=True, fps_list=FPS_ALL, rate=0,
            vbr_list=vbr_list, vbr=vbr, **kw)

def audio(category, icon, ext, code, name, description, **kw):
    profile(category, icon, ext, code, name, description, **kw)

H264_AAC = dict(venc='x264', venc_list='x264,mpeg4,xvid', aenc='aac', aenc_list='aac,mp3,ac3', abr_list=ABR_AAC)
DEVICE_H264 = dict(venc='x264', venc_list='x264,mpeg4', aenc='aac', aenc_list='aac', abr_list=ABR_AAC,
                   fps_list=FPS_DEVICE, vbr_list=VBR_DEVICE)
APPLE_MPEG4 = dict(venc='mpeg4', venc_list='mpeg4,x264', aenc='aac', aenc_list='aac', abr_list=ABR_AAC,
                   fps_list=FPS_DEVICE, vbr_list=VBR_DEVICE)

# 1 Common Video. The first one is the default of new files.
C = 1
keep_video(C, 'MP4', '.mp4', 'mp4', 'MP4 Video - H.264 (same size as source)',
           'H.264 video with AAC audio in MP4, picture size and frame rate of the source', **H264_AAC)
video(C, 'MP4', '.mp4', 'mp4', 'MP4 Video - H.264', 'H.264 video with AAC audio in MP4', (640, 480), **H264_AAC)
video(C, 'MP4', '.mp4', 'mp4', 'MP4 Video - MPEG-4', 'MPEG-4 part 2 video with AAC audio in MP4', (640, 480),
      venc='mpeg4', venc_list='mpeg4,xvid,x264', aenc='aac', aenc_list='aac,mp3', abr_list=ABR_AAC)
keep_video(C, 'AVI', '.avi', 'avi', 'AVI Video - Xvid (same size as source)',
           'Xvid video with MP3 audio in AVI, picture size and frame rate of the source',
           venc='xvid', venc_list='xvid,divx,mpeg4,x264,mjpeg', aenc='mp3', aenc_list='mp3,ac3,mp2a,pcm_s16le')
video(C, 'AVI', '.avi', 'avi', 'AVI Video - Xvid', 'Xvid video with MP3 audio in AVI', (640, 480),
      venc='xvid', venc_list='xvid,divx,mpeg4,x264,mjpeg', aenc='mp3', aenc_list='mp3,ac3,mp2a,pcm_s16le')
video(C, 'AVI', '.avi', 'avi', 'AVI Video - DivX', 'MPEG-4 video tagged DivX with MP3 audio in AVI', (640, 480),
      venc='divx', venc_list='divx,xvid,mpeg4', aenc='mp3', aenc_list='mp3,ac3,mp2a')
video(C, 'AVI', '.avi', 'avi', 'AVI Video - H.264', 'H.264 video with MP3 audio in AVI', (640, 480),
      venc='x264', venc_list='x264,xvid,mpeg4', aenc='mp3', aenc_list='mp3,ac3,aac')
keep_video(C, 'WMV', '.wmv', 'wmv', 'WMV Video (same size as source)',
           'Windows Media Video 8 with WMA audio, picture size and frame rate of the source',
           venc='wmv2', venc_list='Default,wmv2,wmv1', aenc='wma7', aenc_list='Default,wma7,mp3')
video(C, 'WMV', '.wmv', 'wmv', 'WMV Video - Windows Media Video', 'Windows Media Video 8 with WMA audio', (640, 480),
      venc='wmv2', venc_list='Default,wmv2,wmv1', aenc='wma7', aenc_list='Default,wma7,mp3')
video(C, 'ASF', '.asf', 'asf', 'ASF Video - Advanced Systems Format', 'Windows Media Video 8 with WMA audio in ASF',
      (640, 480), venc='wmv2', venc_list='wmv2,wmv1,mpeg4', aenc='wma7', aenc_list='wma7,mp3')
keep_video(C, 'MOV', '.mov', 'mov', 'MOV Video - QuickTime (same size as source)',
           'H.264 video with AAC audio in a QuickTime movie, picture size and frame rate of the source',
           venc='x264', venc_list='x264,mpeg4,mjpeg', aenc='aac', aenc_list='aac,mp3,pcm_s16le', abr_list=ABR_AAC)
video(C, 'MOV', '.mov', 'mov', 'MOV Video - QuickTime', 'H.264 video with AAC audio in a QuickTime movie',
      (640, 480), venc='x264', venc_list='x264,mpeg4,mjpeg', aenc='aac', aenc_list='aac,mp3,pcm_s16le',
      abr_list=ABR_AAC)
keep_video(C, 'MKV', '.mkv', 'mkv', 'MKV Video - Matroska (same size as source)',
           'H.264 video in Matroska, picture size and frame rate of the source',
           venc='x264', venc_list='x264', aenc='aac', aenc_list='aac,mp3,ac3,flac,libvorbis', abr_list=ABR_AAC,
           ch_list=CH_126)
video(C, 'MKV', '.mkv', 'mkv', 'MKV Video - Matroska', 'H.264 video in Matroska', (640, 480),
      venc='x264', venc_list='x264', aenc='aac', aenc_list='aac,mp3,ac3,flac,libvorbis', abr_list=ABR_AAC,
      ch_list=CH_126)
video(C, 'MPG', '.mpg', 'mpg1', 'MPEG-1 Video', 'MPEG-1 video with MPEG audio layer 2', (352, 288),
      sizes_=sizes((320, 240), (352, 240), (352, 288), (640, 480)), fps_list=FPS_TV, rate=25,
      vbr_list=kbps(768, 1000, 1150, 1500, 2000), vbr=1150, venc='mpeg1video', venc_list='mpeg1video',
      aenc='mp2a', aenc_list='mp2a,mp3', abr_list=ABR_MP2, abr=224)
video(C, 'MPG', '.mpg', 'mpg2', 'MPEG-2 Video', 'MPEG-2 video with MPEG audio layer 2', (720, 576),
      sizes_=sizes((352, 288), (480, 576), (640, 480), (720, 480), (720, 576)), fps_list=FPS_TV, rate=25,
      vbr_list=VBR_DVD, vbr=5000, venc='mpeg2video', venc_list='mpeg2video', aenc='mp2a',
      aenc_list='mp2a,ac3,mp3', abr_list=ABR_MP2, abr=224, sr_list=hz(44100, 48000), sr=48000)
video(C, 'FLV', '.flv', 'flv', 'FLV Video - Flash Video', 'Sorenson Spark video with MP3 audio in Flash Video',
      (480, 360), sizes_=sizes((320, 240), (400, 300), (480, 360), (640, 360), (640, 480)), fps_list=FPS_DEVICE,
      vbr_list=VBR_WEB, vbr=768, venc='flv', venc_list='flv,x264', aenc='mp3', aenc_list='mp3,aac',
      sr_list=SR_FLASH, sr=44100, abr=96)
video(C, '3GP', '.3gp', '3gp', '3GP Video - Mobile Phone', 'MPEG-4 video with AAC audio for mobile phones',
      (320, 240), sizes_=sizes((128, 96), (176, 144), (320, 240), (352, 288)), fps_list=fps(10, 12, 15, 20, 25, 30),
      rate=15, vbr_list=VBR_SMALL, vbr=384, venc='mpeg4', venc_list='mpeg4,h263', aenc='aac', aenc_list='aac',
      abr_list=ABR_LOW, abr=64, sr_list=SR_LOW, sr=22050, ch=1)
video(C, '3GP', '.3g2', '3g2', '3G2 Video - Mobile Phone', 'MPEG-4 video with AAC audio for CDMA phones',
      (176, 144), sizes_=sizes((128, 96), (176, 144), (320, 240)), fps_list=fps(10, 12, 15), rate=15,
      vbr_list=VBR_SMALL, vbr=256, venc='mpeg4', venc_list='mpeg4,h263', aenc='aac', aenc_list='aac',
      abr_list=ABR_LOW, abr=48, sr_list=SR_LOW, sr=22050, ch=1)
video(C, 'OGG', '.ogv', 'ogv', 'OGV Video - Ogg Theora', 'Theora video with Vorbis audio in Ogg', (640, 480),
      venc='libtheora', venc_list='libtheora', aenc='libvorbis', aenc_list='libvorbis', abr_list=ABR_AAC)

# 2 Common Audio
C = 2
audio(C, 'MP3', '.mp3', 'mp3', 'MP3 - MPEG Layer-3 Audio', 'MP3 audio', abr=192, sr_list=SR_ALL,
      aenc='mp3', aenc_list='mp3')
audio(C, 'AAC', '.aac', 'aac', 'AAC - Advanced Audio Coding', 'AAC audio in an ADTS stream', abr_list=ABR_AAC,
      abr=160, sr_list=SR_ALL, ch_list=CH_126, aenc='aac', aenc_list='aac')
audio(C, 'M4A', '.m4a', 'm4a', 'M4A - MPEG-4 Audio', 'AAC audio in an MPEG-4 audio file (iTunes)',
      abr_list=ABR_AAC, abr=192, sr_list=SR_ALL, aenc='aac', aenc_list='aac,alac')
audio(C, 'WAV', '.wav', 'wav', 'WAV - Waveform Audio', 'Uncompressed 16-bit PCM audio', abr_list=ABR_PCM,
      abr=1411.2, sr_list=SR_ALL, ch_list=CH_126, aenc='pcm_s16le', aenc_list='pcm_s16le')
audio(C, 'FLAC', '.flac', 'flac', 'FLAC - Free Lossless Audio Codec', 'Lossless compressed audio',
      abr_list=kbps(600, 800, 1000), abr=800, sr_list=SR_ALL, ch_list=CH_126, aenc='flac', aenc_list='flac')
audio(C, 'OGG', '.ogg', 'ogg', 'OGG - Ogg Vorbis Audio', 'Vorbis audio in Ogg', abr_list=ABR_AAC, abr=160,
      sr_list=SR_ALL, ch_list=CH_126, aenc='libvorbis', aenc_list='libvorbis,flac')
audio(C, 'WMA', '.wma', 'wma', 'WMA - Windows Media Audio', 'Windows Media Audio 2',
      abr_list=kbps(48, 64, 96, 128, 160, 192), abr=128, aenc='wma7', aenc_list='wma7')
audio(C, 'AC3', '.ac3', 'ac3', 'AC3 - Dolby Digital Audio', 'Dolby Digital (AC-3) audio',
      abr_list=ABR_AC3, abr=448, sr_list=hz(32000, 44100, 48000), sr=48000, ch_list=CH_126, ch=6,
      aenc='ac3', aenc_list='ac3')
audio(C, 'AIFF', '.aiff', 'aiff', 'AIFF - Audio Interchange File Format', 'Uncompressed 16-bit PCM audio (Apple)',
      abr_list=ABR_PCM, abr=1411.2, sr_list=SR_ALL, aenc='pcm_s16be', aenc_list='pcm_s16be')
audio(C, 'AU', '.au', 'au', 'AU - Sun Audio', 'Uncompressed 16-bit PCM audio (Sun/NeXT)',
      abr_list=ABR_PCM, abr=1411.2, sr_list=SR_ALL, aenc='pcm_s16be', aenc_list='pcm_s16be,pcm_mulaw')
audio(C, 'MKA', '.mka', 'mka', 'MKA - Matroska Audio', 'Audio in a Matroska file', abr_list=ABR_AAC, abr=192,
      sr_list=SR_ALL, ch_list=CH_126, aenc='aac', aenc_list='aac,mp3,ac3,flac,libvorbis')
audio(C, 'MP3', '.mp2', 'mp2', 'MP2 - MPEG Layer-2 Audio', 'MPEG audio layer 2', abr_list=ABR_MP2, abr=192,
      sr_list=hz(32000, 44100, 48000), aenc='mp2a', aenc_list='mp2a')

# 3 TV Video
C = 3
DVD = dict(sizes_=sizes(*DVD_SIZES), vbr_list=VBR_DVD, vbr=6000, venc='mpeg2video', venc_list='mpeg2video',
           aenc='ac3', aenc_list='ac3,mp2a', abr_list=ABR_AC3 + ',' + kbps(128, 160), abr=192, sr_list=SR_DVD,
           sr=48000, ch_list=CH_126)
video(C, 'PAL', '.vob', 'vob', 'PAL DVD Video (VOB)', 'DVD video for PAL television: MPEG-2 720x576, 25 fps',
      (720, 576), fps_list=FPS_PAL, rate=25, norm=1, **DVD)
video(C, 'NTSC', '.vob', 'vob', 'NTSC DVD Video (VOB)', 'DVD video for NTSC television: MPEG-2 720x480, 29.97 fps',
      (720, 480), fps_list=FPS_NTSC, rate=29.97, norm=2, **DVD)
video(C, 'VOB', '.vob', 'vob', 'DVD Video (VOB) - Widescreen PAL', 'DVD video 16:9 for PAL television',
      (720, 576), fps_list=FPS_PAL, rate=25, norm=1, **DVD)
TV_MPEG2 = dict(vbr_list=VBR_DVD, vbr=6000, venc='mpeg2video', venc_list='mpeg2video', aenc='mp2a',
                aenc_list='mp2a,ac3', abr_list=ABR_MP2, abr=224, sr_list=SR_DVD, sr=48000)
video(C, 'PAL', '.mpg', 'mpg2', 'PAL MPEG-2 Video', 'MPEG-2 for PAL television: 720x576, 25 fps', (720, 576),
      sizes_=sizes((352, 288), (480, 576), (720, 576)), fps_list=FPS_PAL, rate=25, norm=1, **TV_MPEG2)
video(C, 'NTSC', '.mpg', 'mpg2', 'NTSC MPEG-2 Video', 'MPEG-2 for NTSC television: 720x480, 29.97 fps', (720, 480),
      sizes_=sizes((352, 240), (480, 480), (720, 480)), fps_list=FPS_NTSC, rate=29.97, norm=2, **TV_MPEG2)
video(C, 'SECAM', '.mpg', 'mpg2', 'SECAM MPEG-2 Video', 'MPEG-2 for SECAM television: 720x576, 25 fps',
      (720, 576), sizes_=sizes((352, 288), (720, 576)), fps_list=FPS_PAL, rate=25, norm=1, **TV_MPEG2)
VCD = dict(vbr_list=VBR_VCD, vbr=1150, venc='mpeg1video', venc_list='mpeg1video', aenc='mp2a', aenc_list='mp2a',
           abr_list=ABR_VCD, abr=224, sr_list=SR_VCD, sr=44100, ch_list=CH_2)
video(C, 'PAL', '.mpg', 'mpg1', 'PAL VCD Video (MPEG-1)', 'Video CD for PAL television: MPEG-1 352x288, 25 fps',
      (352, 288), sizes_=sizes((352, 288)), fps_list=FPS_PAL, rate=25, norm=1, **VCD)
video(C, 'NTSC', '.mpg', 'mpg1', 'NTSC VCD Video (MPEG-1)', 'Video CD for NTSC television: MPEG-1 352x240, 29.97 fps',
      (352, 240), sizes_=sizes((352, 240)), fps_list=FPS_NTSC, rate=29.97, norm=2, **VCD)
DV = dict(vbr_list=kbps(25000), vbr=25000, venc='dvvideo', venc_list='dvvideo', aenc='pcm_s16le',
          aenc_list='pcm_s16le', abr_list=ABR_DV, abr=1536, sr_list=SR_DVD, sr=48000, ch_list=CH_2)
video(C, 'DV', '.dv', 'dv', 'PAL DV Video', 'Digital Video for PAL camcorders and editing: 720x576, 25 fps',
      (720, 576), sizes_=sizes((720, 576)), fps_list=FPS_PAL, rate=25, norm=1, **DV)

# 4 HD Video
C = 4
HD = dict(sizes_=sizes(*HD_SIZES), fps_list=FPS_HD, vbr_list=VBR_HD)
video(C, 'HDMP4', '.mp4', 'mp4', 'HD MP4 Video - H.264 720p', 'H.264 high definition 1280x720 with AAC in MP4',
      (1280, 720), rate=29.97, vbr=5000, venc='x264', venc_list='x264,mpeg4', aenc='aac', aenc_list='aac,ac3',
      abr_list=ABR_AAC, abr=192, sr=48000, ch_list=CH_126, **HD)
video(C, 'HDMP4', '.mp4', 'mp4', 'HD MP4 Video - H.264 1080p', 'H.264 full high definition 1920x1080 with AAC in MP4',
      (1920, 1080), rate=29.97, vbr=8000, venc='x264', venc_list='x264,mpeg4', aenc='aac', aenc_list='aac,ac3',
      abr_list=ABR_AAC, abr=192, sr=48000, ch_list=CH_126, **HD)
video(C, 'HDMKV', '.mkv', 'mkv', 'HD MKV Video - H.264 720p', 'H.264 high definition 1280x720 in Matroska',
      (1280, 720), rate=29.97, vbr=5000, venc='x264', venc_list='x264', aenc='ac3',
      aenc_list='ac3,aac,mp3,flac,libvorbis', abr_list=ABR_AC3 + ',' + kbps(128, 160), abr=384, sr=48000,
      ch_list=CH_126, ch=6, **HD)
video(C, 'HDMKV', '.mkv', 'mkv', 'HD MKV Video - H.264 1080p', 'H.264 full high definition 1920x1080 in Matroska',
      (1920, 1080), rate=23.976, vbr=10000, venc='x264', venc_list='x264', aenc='ac3',
      aenc_list='ac3,aac,mp3,flac,libvorbis', abr_list=ABR_AC3 + ',' + kbps(128, 160), abr=448, sr=48000,
      ch_list=CH_126, ch=6, **HD)
video(C, 'HDMOV', '.mov', 'mov', 'HD MOV Video - QuickTime 720p', 'H.264 high definition 1280x720 QuickTime movie',
      (1280, 720), rate=29.97, vbr=5000, venc='x264', venc_list='x264,mpeg4', aenc='aac', aenc_list='aac,pcm_s16le',
      abr_list=ABR_AAC, abr=192, sr=48000, **HD)
video(C, 'HDMOV', '.mov', 'mov', 'HD MOV Video - QuickTime 1080p', 'H.264 full high definition QuickTime movie',
      (1920, 1080), rate=29.97, vbr=8000, venc='x264', venc_list='x264,mpeg4', aenc='aac', aenc_list='aac,pcm_s16le',
      abr_list=ABR_AAC, abr=192, sr=48000, **HD)
video(C, 'HDAVI', '.avi', 'avi', 'HD AVI Video - Xvid 720p', 'Xvid high definition 1280x720 with MP3 in AVI',
      (1280, 720), rate=29.97, vbr=5000, venc='xvid', venc_list='xvid,divx,x264,mpeg4', aenc='mp3',
      aenc_list='mp3,ac3', abr=192, sr=48000, **HD)
video(C, 'HDWMV', '.wmv', 'wmv', 'HD WMV Video 720p', 'Windows Media Video 8 high definition 1280x720',
      (1280, 720), rate=29.97, vbr=6000, venc='wmv2', venc_list='wmv2,wmv1', aenc='wma7', aenc_list='wma7',
      abr_list=kbps(128, 160, 192), abr=192, sr=48000, **HD)
video(C, 'HDASF', '.asf', 'asf', 'HD ASF Video 720p', 'Windows Media Video 8 high definition 1280x720 in ASF',
      (1280, 720), rate=29.97, vbr=6000, venc='wmv2', venc_list='wmv2,wmv1', aenc='wma7', aenc_list='wma7',
      abr_list=kbps(128, 160, 192), abr=192, sr=48000, **HD)
video(C, 'HDTS', '.ts', 'ts', 'HD TS Video - H.264 1080p', 'H.264 full high definition transport stream (AVCHD style)',
      (1920, 1080), rate=29.97, vbr=12000, venc='x264', venc_list='x264,mpeg2video', aenc='ac3',
      aenc_list='ac3,aac,mp2a', abr_list=ABR_AC3 + ',' + kbps(128, 160), abr=384, sr_list=SR_DVD, sr=48000,
      ch_list=CH_126, ch=6, **HD)
video(C, 'HDTS', '.ts', 'ts', 'HD TS Video - H.264 720p', 'H.264 high definition transport stream',
      (1280, 720), rate=29.97, vbr=6000, venc='x264', venc_list='x264,mpeg2video', aenc='aac',
      aenc_list='aac,ac3,mp2a', abr_list=ABR_AAC, abr=192, sr_list=SR_DVD, sr=48000, ch_list=CH_126, **HD)
video(C, 'HDMPEG', '.mpg', 'mpg2', 'HD MPEG-2 Video 1080', 'MPEG-2 full high definition 1920x1080',
      (1920, 1080), rate=29.97, vbr=15000, venc='mpeg2video', venc_list='mpeg2video', aenc='ac3',
      aenc_list='ac3,mp2a', abr_list=ABR_AC3 + ',' + kbps(224), abr=384, sr_list=SR_DVD, sr=48000,
      ch_list=CH_126, ch=6, **HD)

# 5 Online Video
C = 5
WEB_SIZES = sizes((426, 240), (640, 360), (854, 480), (1280, 720), (1920, 1080))
video(C, 'YOUTUBE', '.mp4', 'mp4', 'YouTube Video - H.264 360p', 'H.264 and AAC for uploading to YouTube',
      (640, 360), sizes_=WEB_SIZES, fps_list=FPS_DEVICE, rate=29.97, vbr_list=VBR_WEB + ',' + kbps(4000, 8000),
      vbr=1000, venc='x264', venc_list='x264', aenc='aac', aenc_list='aac', abr_list=ABR_AAC, abr=128)
video(C, 'YOUTUBEHD', '.mp4', 'mp4', 'YouTube HD Video - H.264 720p', 'H.264 and AAC high definition for YouTube',
      (1280, 720), sizes_=WEB_SIZES, fps_list=FPS_HD, rate=29.97, vbr_list=VBR_WEB + ',' + kbps(4000, 5000, 8000),
      vbr=5000, venc='x264', venc_list='x264', aenc='aac', aenc_list='aac', abr_list=ABR_AAC, abr=192, sr=48000)
video(C, 'FACEBOOK', '.mp4', 'mp4', 'Facebook Video', 'H.264 and AAC sized for Facebook', (854, 480),
      sizes_=WEB_SIZES, fps_list=FPS_DEVICE, rate=29.97, vbr_list=VBR_WEB, vbr=1500, venc='x264',
      venc_list='x264', aenc='aac', aenc_list='aac', abr_list=ABR_AAC, abr=128)
video(C, 'YAHOO', '.flv', 'flv', 'Yahoo Video - Flash', 'Flash video for web video sites', (640, 360),
      sizes_=sizes((320, 240), (480, 360), (640, 360)), fps_list=FPS_DEVICE, rate=29.97, vbr_list=VBR_WEB,
      vbr=768, venc='flv', venc_list='flv,x264', aenc='mp3', aenc_list='mp3,aac', sr_list=SR_FLASH, abr=96)
video(C, 'FLV', '.flv', 'flv', 'FLV Video - H.264 for Flash players', 'H.264 and AAC in Flash Video', (640, 360),
      sizes_=WEB_SIZES, fps_list=FPS_DEVICE, rate=29.97, vbr_list=VBR_WEB, vbr=1000, venc='x264',
      venc_list='x264,flv', aenc='aac', aenc_list='aac,mp3', abr_list=ABR_AAC, sr_list=SR_FLASH, abr=128)
video(C, 'SWF', '.swf', 'swf', 'SWF - Flash Movie', 'Sorenson Spark video with MP3 audio in a Flash movie',
      (480, 360), sizes_=sizes((320, 240), (480, 360), (640, 480)), fps_list=fps(12, 15, 24, 25, 30), rate=24,
      vbr_list=VBR_WEB, vbr=768, venc='flv', venc_list='flv', aenc='mp3', aenc_list='mp3', sr_list=SR_FLASH,
      abr=96)
video(C, 'WEBM', '.webm', 'webm', 'WebM Video - VP8', 'VP8 video with Vorbis audio for HTML5 web pages',
      (640, 360), sizes_=WEB_SIZES, fps_list=FPS_DEVICE, rate=29.97, vbr_list=VBR_WEB, vbr=1000, venc='libvpx',
      venc_list='libvpx,libvpx-vp9', aenc='libvorbis', aenc_list='libvorbis', abr_list=ABR_AAC, abr=128)
video(C, 'WEBM', '.webm', 'webm', 'WebM HD Video - VP9 720p', 'VP9 video with Opus audio for HTML5 web pages',
      (1280, 720), sizes_=WEB_SIZES, fps_list=FPS_HD, rate=29.97, vbr_list=VBR_WEB + ',' + kbps(3000, 4000),
      vbr=2000, venc='libvpx-vp9', venc_list='libvpx-vp9,libvpx', aenc='libopus', aenc_list='libopus,libvorbis',
      abr_list=ABR_AAC, abr=128, sr_list=hz(48000), sr=48000)
video(C, 'MP4', '.mp4', 'mp4', 'HTML5 MP4 Video - H.264', 'H.264 and AAC for HTML5 web pages', (854, 480),
      sizes_=WEB_SIZES, fps_list=FPS_DEVICE, rate=29.97, vbr_list=VBR_WEB, vbr=1000, venc='x264',
      venc_list='x264', aenc='aac', aenc_list='aac', abr_list=ABR_AAC, abr=128)

# 6 iPad
C = 6
IPAD_SIZES = sizes((640, 480), (1024, 576), (1024, 768), (1280, 720), (1920, 1080))
video(C, 'IPAD', '.mp4', 'mp4', 'iPad Video - H.264', 'H.264 and AAC for the iPad screen', (1024, 768),
      sizes_=IPAD_SIZES, rate=29.97, vbr=2000, **DEVICE_H264)
video(C, 'IPADHD', '.mp4', 'mp4', 'iPad HD Video - H.264 720p', 'H.264 and AAC high definition for the iPad',
      (1280, 720), sizes_=IPAD_SIZES, rate=29.97, vbr=3000, **DEVICE_H264)
video(C, 'IPAD2', '.mp4', 'mp4', 'iPad 2 Video - H.264', 'H.264 and AAC for the iPad 2 screen', (1024, 768),
      sizes_=IPAD_SIZES, rate=29.97, vbr=2000, **DEVICE_H264)
video(C, 'IPAD2HD', '.mp4', 'mp4', 'iPad 2 HD Video - H.264 1080p', 'H.264 and AAC full high definition for the iPad 2',
      (1920, 1080), sizes_=IPAD_SIZES, rate=29.97, vbr=3000, **DEVICE_H264)
video(C, 'IPAD', '.mp4', 'mp4', 'iPad Video - MPEG-4', 'MPEG-4 and AAC for the iPad screen', (1024, 768),
      sizes_=IPAD_SIZES, rate=29.97, vbr=2500, **APPLE_MPEG4)
video(C, 'IPADTV', '.mp4', 'mp4', 'iPad to TV Video - H.264 720p', 'H.264 for showing on a TV through the iPad',
      (1280, 720), sizes_=IPAD_SIZES, rate=29.97, vbr=3000, **DEVICE_H264)

# 7 iPod
C = 7
video(C, 'IPODTOUCH', '.mp4', 'mp4', 'iPod touch Video - H.264', 'H.264 and AAC for the iPod touch', (480, 320),
      sizes_=sizes((320, 240), (480, 320), (640, 480)), rate=29.97, vbr=768, **DEVICE_H264)
video(C, 'IPODTOUCH4', '.mp4', 'mp4', 'iPod touch 4 Video - H.264', 'H.264 and AAC for the iPod touch 4 (Retina)',
      (960, 640), sizes_=sizes((480, 320), (640, 480), (960, 640), (1280, 720)), rate=29.97, vbr=1500,
      **DEVICE_H264)
video(C, 'IPODTOUCH4HD', '.mp4', 'mp4', 'iPod touch 4 HD Video - H.264 720p', 'H.264 and AAC 720p for the iPod touch 4',
      (1280, 720), sizes_=sizes((960, 640), (1280, 720)), rate=29.97, vbr=2500, **DEVICE_H264)
video(C, 'IPODCLASSIC', '.mp4', 'mp4', 'iPod classic Video - MPEG-4', 'MPEG-4 and AAC for the iPod classic',
      (320, 240), sizes_=sizes((320, 240), (640, 480)), rate=29.97, vbr=768, **APPLE_MPEG4)
video(C, 'IPODNANO', '.mp4', 'mp4', 'iPod nano Video - H.264', 'H.264 and AAC for the iPod nano', (320, 240),
      sizes_=sizes((240, 240), (320, 240), (376, 240)), rate=29.97, vbr=512, **DEVICE_H264)
audio(C, 'IPODSHUFFLE', '.m4a', 'm4a', 'iPod shuffle Audio - AAC', 'AAC audio for the iPod shuffle',
      abr_list=ABR_AAC, abr=128, aenc='aac', aenc_list='aac')
audio(C, 'IPODMINI', '.mp3', 'mp3', 'iPod mini Audio - MP3', 'MP3 audio for the iPod mini', abr=192,
      aenc='mp3', aenc_list='mp3')

# 8 iPhone
C = 8
IPHONE_SIZES = sizes((480, 320), (640, 480), (960, 640), (1136, 640), (1280, 720), (1920, 1080))
video(C, 'IPHONE', '.mp4', 'mp4', 'iPhone Video - MPEG-4', 'MPEG-4 and AAC for the first iPhone', (480, 320),
      sizes_=IPHONE_SIZES, rate=29.97, vbr=768, **APPLE_MPEG4)
video(C, 'IPHONE3G', '.mp4', 'mp4', 'iPhone 3G Video - H.264', 'H.264 and AAC for the iPhone 3G', (480, 320),
      sizes_=IPHONE_SIZES, rate=29.97, vbr=768, **DEVICE_H264)
video(C, 'IPHONE3GS', '.mp4', 'mp4', 'iPhone 3GS Video - H.264', 'H.264 and AAC for the iPhone 3GS', (640, 480),
      sizes_=IPHONE_SIZES, rate=29.97, vbr=1200, **DEVICE_H264)
video(C, 'IPHONE4', '.mp4', 'mp4', 'iPhone 4 Video - H.264', 'H.264 and AAC for the iPhone 4 (Retina)', (960, 640),
      sizes_=IPHONE_SIZES, rate=29.97, vbr=1500, **DEVICE_H264)
video(C, 'IPHONE4HD', '.mp4', 'mp4', 'iPhone 4 HD Video - H.264 720p', 'H.264 and AAC 720p for the iPhone 4',
      (1280, 720), sizes_=IPHONE_SIZES, rate=29.97, vbr=2500, **DEVICE_H264)
video(C, 'IPHONE5', '.mp4', 'mp4', 'iPhone 5 Video - H.264', 'H.264 and AAC for the iPhone 5 widescreen',
      (1136, 640), sizes_=IPHONE_SIZES, rate=29.97, vbr=2000, **DEVICE_H264)
video(C, 'IPHONE5HD', '.mp4', 'mp4', 'iPhone 5 HD Video - H.264 720p', 'H.264 and AAC 720p for the iPhone 5',
      (1280, 720), sizes_=IPHONE_SIZES, rate=29.97, vbr=2500, **DEVICE_H264)
video(C, 'IPHONE51080P', '.mp4', 'mp4', 'iPhone 5 Full HD Video - H.264 1080p', 'H.264 and AAC 1080p for the iPhone 5',
      (1920, 1080), sizes_=IPHONE_SIZES, rate=29.97, vbr=3000, **DEVICE_H264)

# 9 Apple TV
C = 9
ATV_SIZES = sizes((960, 540), (1280, 720), (1920, 1080))
video(C, 'APPLETV', '.m4v', 'm4v', 'Apple TV Video - H.264', 'H.264 and AAC for the Apple TV', (960, 540),
      sizes_=ATV_SIZES, fps_list=FPS_HD, rate=29.97, vbr_list=VBR_HD, vbr=3000, venc='x264', venc_list='x264,mpeg4',
      aenc='aac', aenc_list='aac,ac3', abr_list=ABR_AAC, abr=160, sr=48000, ch_list=CH_126)
video(C, 'APPLETVHD', '.m4v', 'm4v', 'Apple TV HD Video - H.264 720p', 'H.264 and AAC 720p for the Apple TV',
      (1280, 720), sizes_=ATV_SIZES, fps_list=FPS_HD, rate=29.97, vbr_list=VBR_HD, vbr=5000, venc='x264',
      venc_list='x264,mpeg4', aenc='aac', aenc_list='aac,ac3', abr_list=ABR_AAC, abr=160, sr=48000,
      ch_list=CH_126)
video(C, 'APPLETVHD', '.m4v', 'm4v', 'Apple TV Full HD Video - H.264 1080p', 'H.264 and AAC 1080p for the Apple TV 3',
      (1920, 1080), sizes_=ATV_SIZES, fps_list=FPS_HD, rate=29.97, vbr_list=VBR_HD, vbr=8000, venc='x264',
      venc_list='x264,mpeg4', aenc='aac', aenc_list='aac,ac3', abr_list=ABR_AAC, abr=192, sr=48000,
      ch_list=CH_126)

# 10 Android
C = 10
PHONE_SIZES = sizes((320, 240), (480, 320), (640, 360), (800, 480), (854, 480), (960, 540), (1280, 720))
TABLET_SIZES = sizes((800, 480), (1024, 600), (1024, 768), (1280, 720), (1280, 800), (1920, 1080))
video(C, 'ANDROIDSAM', '.mp4', 'mp4', 'Samsung Galaxy Video - H.264', 'H.264 and AAC for Samsung Galaxy phones',
      (800, 480), sizes_=PHONE_SIZES, rate=29.97, vbr=1200, **DEVICE_H264)
video(C, 'ICONGALAXY2', '.mp4', 'mp4', 'Samsung Galaxy S II Video - H.264', 'H.264 and AAC for the Galaxy S II',
      (800, 480), sizes_=PHONE_SIZES, rate=29.97, vbr=1500, **DEVICE_H264)
video(C, 'ANDROIDHTC', '.mp4', 'mp4', 'HTC Android Video - H.264', 'H.264 and AAC for HTC Android phones',
      (800, 480), sizes_=PHONE_SIZES, rate=29.97, vbr=1200, **DEVICE_H264)
video(C, 'ICONSENSATION', '.mp4', 'mp4', 'HTC Sensation Video - H.264', 'H.264 and AAC for the HTC Sensation',
      (960, 540), sizes_=PHONE_SIZES, rate=29.97, vbr=1500, **DEVICE_H264)
video(C, 'ANDROIDMOTO', '.mp4', 'mp4', 'Motorola Droid Video - H.264', 'H.264 and AAC for Motorola Droid phones',
      (854, 480), sizes_=PHONE_SIZES, rate=29.97, vbr=1200, **DEVICE_H264)
video(C, 'ANDROIDLG', '.mp4', 'mp4', 'LG Android Video - H.264', 'H.264 and AAC for LG Android phones',
      (800, 480), sizes_=PHONE_SIZES, rate=29.97, vbr=1200, **DEVICE_H264)
video(C, 'ICONXARC', '.mp4', 'mp4', 'Sony Ericsson Xperia Video - H.264', 'H.264 and AAC for the Xperia arc',
      (854, 480), sizes_=PHONE_SIZES, rate=29.97, vbr=1200, **DEVICE_H264)
video(C, 'ANDROIDPAD', '.mp4', 'mp4', 'Android Tablet Video - H.264', 'H.264 and AAC for 7-inch Android tablets',
      (1024, 600), sizes_=TABLET_SIZES, rate=29.97, vbr=1500, **DEVICE_H264)
video(C, 'ANDROIDPADHD', '.mp4', 'mp4', 'Android Tablet HD Video - H.264 720p', 'H.264 and AAC 720p for Android tablets',
      (1280, 720), sizes_=TABLET_SIZES, rate=29.97, vbr=2500, **DEVICE_H264)
video(C, 'ICONXOOM', '.mp4', 'mp4', 'Motorola Xoom Video - H.264', 'H.264 and AAC for the Motorola Xoom',
      (1280, 800), sizes_=TABLET_SIZES, rate=29.97, vbr=2500, **DEVICE_H264)
video(C, 'ICONKFIRE', '.mp4', 'mp4', 'Kindle Fire Video - H.264', 'H.264 and AAC for the Kindle Fire',
      (1024, 600), sizes_=TABLET_SIZES, rate=29.97, vbr=1500, **DEVICE_H264)
video(C, 'ICONFLYER', '.mp4', 'mp4', 'HTC Flyer Video - H.264', 'H.264 and AAC for the HTC Flyer', (1024, 600),
      sizes_=TABLET_SIZES, rate=29.97, vbr=1500, **DEVICE_H264)
video(C, '3GP', '.3gp', '3gp', 'Android Phone 3GP Video', 'MPEG-4 and AAC in 3GP for older Android phones',
      (320, 240), sizes_=sizes((176, 144), (320, 240), (352, 288)), fps_list=fps(12, 15, 20, 25, 30), rate=15,
      vbr_list=VBR_SMALL, vbr=384, venc='mpeg4', venc_list='mpeg4', aenc='aac', aenc_list='aac',
      abr_list=ABR_LOW, abr=64, sr_list=SR_LOW, sr=22050)

# 11 BlackBerry
C = 11
BB_SIZES = sizes((320, 240), (480, 360), (640, 480), (800, 480), (1024, 600))
BB = dict(venc='mpeg4', venc_list='mpeg4,x264', aenc='aac', aenc_list='aac,mp3', abr_list=ABR_AAC,
          fps_list=FPS_DEVICE, vbr_list=VBR_DEVICE)
BB264 = dict(BB, venc='x264', venc_list='x264,mpeg4')
video(C, 'BOLDS', '.mp4', 'mp4', 'BlackBerry Bold Video', 'MPEG-4 and AAC for the BlackBerry Bold series',
      (480, 320), sizes_=sizes((320, 240), (480, 320), (480, 360), (640, 480)), rate=29.97, vbr=768, **BB)
video(C, 'ICON9900', '.mp4', 'mp4', 'BlackBerry Bold 9900 Video - H.264', 'H.264 and AAC for the Bold 9900',
      (640, 480), sizes_=BB_SIZES, rate=29.97, vbr=1200, **BB264)
video(C, 'CURVES', '.mp4', 'mp4', 'BlackBerry Curve Video', 'MPEG-4 and AAC for the BlackBerry Curve series',
      (320, 240), sizes_=BB_SIZES, rate=24, vbr=512, **BB)
video(C, 'PEARLS', '.3gp', '3gp', 'BlackBerry Pearl Video', 'MPEG-4 and AAC in 3GP for the BlackBerry Pearl',
      (320, 240), sizes_=sizes((176, 144), (240, 180), (320, 240)), rate=15, vbr=384,
      **dict(BB, aenc_list='aac', fps_list=fps(12, 15, 20, 24), vbr_list=VBR_SMALL))
video(C, 'PEARLFLIP', '.3gp', '3gp', 'BlackBerry Pearl Flip Video', 'MPEG-4 and AAC in 3GP for the Pearl Flip',
      (240, 180), sizes_=sizes((176, 144), (240, 180), (320, 240)), rate=15, vbr=256,
      **dict(BB, aenc_list='aac', fps_list=fps(12, 15, 20, 24), vbr_list=VBR_SMALL))
video(C, 'STORMS', '.mp4', 'mp4', 'BlackBerry Storm Video', 'MPEG-4 and AAC for the BlackBerry Storm series',
      (480, 360), sizes_=BB_SIZES, rate=29.97, vbr=768, **BB)
video(C, 'TOURS', '.mp4', 'mp4', 'BlackBerry Tour Video', 'MPEG-4 and AAC for the BlackBerry Tour', (480, 320),
      sizes_=sizes((320, 240), (480, 320)), rate=24, vbr=512, **BB)
video(C, 'STYLES', '.mp4', 'mp4', 'BlackBerry Style Video', 'MPEG-4 and AAC for the BlackBerry Style', (360, 400),
      sizes_=sizes((320, 240), (360, 400), (480, 360)), rate=24, vbr=512, **BB)
video(C, 'B880', '.mp4', 'mp4', 'BlackBerry 8800 Video', 'MPEG-4 and AAC for the BlackBerry 8800 series', (320, 240),
      sizes_=sizes((320, 240)), rate=24, vbr=384, **BB)
video(C, 'ICON9810', '.mp4', 'mp4', 'BlackBerry Torch 9810 Video - H.264', 'H.264 and AAC for the Torch 9810',
      (640, 480), sizes_=BB_SIZES, rate=29.97, vbr=1200, **BB264)
video(C, 'ICON9850', '.mp4', 'mp4', 'BlackBerry Torch 9850 Video - H.264', 'H.264 and AAC for the Torch 9850',
      (800, 480), sizes_=BB_SIZES, rate=29.97, vbr=1200, **BB264)
video(C, 'ICON9860', '.mp4', 'mp4', 'BlackBerry Torch 9860 Video - H.264', 'H.264 and AAC for the Torch 9860',
      (800, 480), sizes_=BB_SIZES, rate=29.97, vbr=1200, **BB264)
video(C, 'PALYBOOK', '.mp4', 'mp4', 'BlackBerry PlayBook Video - H.264', 'H.264 and AAC for the PlayBook tablet',
      (1024, 600), sizes_=BB_SIZES + ',' + sizes((1280, 720)), rate=29.97, vbr=2000, **BB264)

# 12 Nokia
C = 12
NOKIA_SIZES = sizes((176, 144), (320, 240), (640, 360), (800, 480), (854, 480))
NOKIA = dict(venc='mpeg4', venc_list='mpeg4,x264', aenc='aac', aenc_list='aac', abr_list=ABR_AAC,
             fps_list=FPS_DEVICE, vbr_list=VBR_DEVICE)
NOKIA264 = dict(NOKIA, venc='x264', venc_list='x264,mpeg4')
video(C, 'N8', '.mp4', 'mp4', 'Nokia N8 Video - H.264', 'H.264 and AAC for the Nokia N8', (640, 360),
      sizes_=NOKIA_SIZES + ',' + sizes((1280, 720)), rate=29.97, vbr=1500, **NOKIA264)
video(C, 'ICONN9', '.mp4', 'mp4', 'Nokia N9 Video - H.264', 'H.264 and AAC for the Nokia N9', (854, 480),
      sizes_=NOKIA_SIZES, rate=29.97, vbr=1500, **NOKIA264)
video(C, 'ICONN950', '.mp4', 'mp4', 'Nokia N950 Video - H.264', 'H.264 and AAC for the Nokia N950', (854, 480),
      sizes_=NOKIA_SIZES, rate=29.97, vbr=1500, **NOKIA264)
video(C, 'N900', '.mp4', 'mp4', 'Nokia N900 Video', 'MPEG-4 and AAC for the Nokia N900', (800, 480),
      sizes_=NOKIA_SIZES, rate=29.97, vbr=1200, **NOKIA)
video(C, 'N97', '.mp4', 'mp4', 'Nokia N97 Video', 'MPEG-4 and AAC for the Nokia N97', (640, 360),
      sizes_=NOKIA_SIZES, rate=29.97, vbr=768, **NOKIA)
video(C, 'N98', '.mp4', 'mp4', 'Nokia N97 mini Video', 'MPEG-4 and AAC for the Nokia N97 mini', (640, 360),
      sizes_=NOKIA_SIZES, rate=29.97, vbr=768, **NOKIA)
video(C, 'E700', '.mp4', 'mp4', 'Nokia E7 Video - H.264', 'H.264 and AAC for the Nokia E7', (640, 360),
      sizes_=NOKIA_SIZES, rate=29.97, vbr=1200, **NOKIA264)
video(C, 'E73', '.mp4', 'mp4', 'Nokia E73 Video', 'MPEG-4 and AAC for the Nokia E73', (320, 240),
      sizes_=NOKIA_SIZES, rate=15, vbr=384, **NOKIA)
video(C, 'E90', '.mp4', 'mp4', 'Nokia E90 Video', 'MPEG-4 and AAC for the Nokia E90 Communicator', (320, 240),
      sizes_=NOKIA_SIZES, rate=15, vbr=384, **NOKIA)
video(C, 'C7', '.mp4', 'mp4', 'Nokia C7 Video - H.264', 'H.264 and AAC for the Nokia C7', (640, 360),
      sizes_=NOKIA_SIZES, rate=29.97, vbr=1200, **NOKIA264)
video(C, 'X6', '.mp4', 'mp4', 'Nokia X6 Video', 'MPEG-4 and AAC for the Nokia X6', (640, 360),
      sizes_=NOKIA_SIZES, rate=29.97, vbr=768, **NOKIA)
video(C, 'ICONX7', '.mp4', 'mp4', 'Nokia X7 Video - H.264', 'H.264 and AAC for the Nokia X7', (640, 360),
      sizes_=NOKIA_SIZES, rate=29.97, vbr=1200, **NOKIA264)
video(C, 'X3', '.3gp', '3gp', 'Nokia X3 Video (3GP)', 'MPEG-4 and AAC in 3GP for the Nokia X3', (320, 240),
      sizes_=sizes((176, 144), (320, 240)), rate=15, vbr=256,
      **dict(NOKIA, fps_list=fps(12, 15, 20), vbr_list=VBR_SMALL))
video(C, 'N580', '.mp4', 'mp4', 'Nokia 5800 XpressMusic Video', 'MPEG-4 and AAC for the Nokia 5800', (640, 360),
      sizes_=NOKIA_SIZES, rate=29.97, vbr=768, **NOKIA)
video(C, 'N530', '.3gp', '3gp', 'Nokia 5530 XpressMusic Video (3GP)', 'MPEG-4 and AAC in 3GP for the Nokia 5530',
      (320, 240), sizes_=sizes((176, 144), (320, 240), (640, 360)), rate=15, vbr=384,
      **dict(NOKIA, fps_list=fps(12, 15, 20, 25), vbr_list=VBR_SMALL))
video(C, 'T980', '.mp4', 'mp4', 'Nokia Lumia Video - H.264', 'H.264 and AAC for Nokia Lumia phones', (800, 480),
      sizes_=NOKIA_SIZES + ',' + sizes((1280, 720)), rate=29.97, vbr=1500, **NOKIA264)

# 13 Game Hardware
C = 13
video(C, 'PSP', '.mp4', 'mp4', 'PSP Video - H.264', 'H.264 and AAC for the PlayStation Portable', (480, 272),
      sizes_=sizes((320, 240), (480, 272), (720, 480)), fps_list=fps(14.985, 23.976, 29.97), rate=29.97,
      vbr_list=VBR_DEVICE, vbr=768, venc='x264', venc_list='x264,mpeg4', aenc='aac', aenc_list='aac',
      abr_list=ABR_AAC, abr=128, sr_list=hz(24000, 48000), sr=48000, ch_list=CH_2)
video(C, 'PSP', '.mp4', 'mp4', 'PSP Video - MPEG-4', 'MPEG-4 and AAC for the PlayStation Portable', (320, 240),
      sizes_=sizes((320, 240), (368, 208), (480, 272)), fps_list=fps(14.985, 29.97), rate=29.97,
      vbr_list=VBR_DEVICE, vbr=768, venc='mpeg4', venc_list='mpeg4,x264', aenc='aac', aenc_list='aac',
      abr_list=ABR_AAC, abr=128, sr_list=hz(24000, 48000), sr=48000, ch_list=CH_2)
video(C, 'PS3', '.mp4', 'PS3 ', 'PS3 Video - H.264', 'H.264 and AAC for the PlayStation 3', (720, 480),
      sizes_=sizes((640, 480), (720, 480), (720, 576), (1280, 720), (1920, 1080)), fps_list=FPS_HD, rate=29.97,
      vbr_list=VBR_HD, vbr=3000, venc='x264', venc_list='x264,mpeg4', aenc='aac', aenc_list='aac,ac3',
      abr_list=ABR_AAC, abr=160, sr=48000, ch_list=CH_126)
video(C, 'PS3HD', '.mp4', 'PS3 ', 'PS3 HD Video - H.264 1080p', 'H.264 and AAC full high definition for the PlayStation 3',
      (1920, 1080), sizes_=sizes(*HD_SIZES), fps_list=FPS_HD, rate=29.97, vbr_list=VBR_HD, vbr=8000, venc='x264',
      venc_list='x264', aenc='aac', aenc_list='aac,ac3', abr_list=ABR_AAC, abr=192, sr=48000, ch_list=CH_126)
video(C, 'XBOX', '.wmv', 'wmv', 'Xbox 360 Video - WMV', 'Windows Media Video for the Xbox 360', (720, 480),
      sizes_=sizes((640, 480), (720, 480), (1280, 720)), fps_list=FPS_HD, rate=29.97, vbr_list=VBR_HD, vbr=3000,
      venc='wmv2', venc_list='wmv2', aenc='wma7', aenc_list='wma7', abr_list=kbps(128, 160, 192), abr=192,
      sr=48000)
video(C, 'XBOXHD', '.mp4', 'mp4', 'Xbox 360 HD Video - H.264 720p', 'H.264 and AAC high definition for the Xbox 360',
      (1280, 720), sizes_=sizes(*HD_SIZES), fps_list=FPS_HD, rate=29.97, vbr_list=VBR_HD, vbr=6000, venc='x264',
      venc_list='x264', aenc='aac', aenc_list='aac', abr_list=ABR_AAC, abr=192, sr=48000)
video(C, 'WII', '.avi', 'avi', 'Wii Video - Motion JPEG', 'Motion JPEG with PCM audio for the Wii Photo Channel',
      (640, 480), sizes_=sizes((320, 240), (512, 384), (640, 480)), fps_list=fps(15, 20, 24, 30), rate=30,
      vbr_list=kbps(2000, 4000, 6000, 8000), vbr=6000, venc='mjpeg', venc_list='mjpeg', aenc='pcm_s16le',
      aenc_list='pcm_s16le', abr_list=kbps(705.6, 1411.2), abr=705.6, sr_list=hz(22050, 44100), sr=22050,
      ch_list=CH_12, ch=2)

# 14 Application
C = 14
keep_video(C, 'MOV', '.mov', 'mov', 'iMovie and Final Cut Video - H.264', 'H.264 QuickTime movie for Apple editors',
           venc='x264', venc_list='x264,mpeg4,mjpeg', aenc='aac', aenc_list='aac,pcm_s16le', abr_list=ABR_AAC,
           abr=192, sr=48000, vbr_list=VBR_HD + ',' + kbps(2500), vbr=8000)
keep_video(C, 'MOV', '.mov', 'mov', 'Final Cut Pro Video - Apple ProRes 422', 'ProRes 422 QuickTime movie for editing',
           venc='prores', venc_list='prores,x264', aenc='pcm_s16le', aenc_list='pcm_s16le,aac',
           abr_list=ABR_PCM, abr=1536, sr_list=SR_DVD, sr=48000, vbr_list=kbps(45000, 100000, 150000), vbr=100000)
video(C, 'WMV', '.wmv', 'wmv', 'Windows Movie Maker Video - WMV', 'Windows Media Video for Movie Maker', (640, 480),
      venc='wmv2', venc_list='wmv2,wmv1', aenc='wma7', aenc_list='wma7', abr_list=kbps(96, 128, 160, 192), abr=128)
video(C, 'WMV', '.wmv', 'wmv', 'PowerPoint Video - WMV', 'Windows Media Video to embed in PowerPoint slides',
      (640, 480), vbr=1000, venc='wmv2', venc_list='wmv2,wmv1', aenc='wma7', aenc_list='wma7',
      abr_list=kbps(64, 96, 128), abr=96)
video(C, 'DV', '.avi', 'avi', 'Adobe Premiere Video - DV AVI (PAL)', 'DV in AVI for video editors, 720x576',
      (720, 576), sizes_=sizes((720, 576)), fps_list=FPS_PAL, rate=25, norm=1, **DV)
video(C, 'AVI', '.avi', 'avi', 'Video Editing AVI - Motion JPEG', 'Motion JPEG with PCM audio, frame-exact for editing',
      (1280, 720), sizes_=sizes(*SD_SIZES), fps_list=FPS_ALL, rate=29.97,
      vbr_list=kbps(8000, 15000, 25000, 40000), vbr=25000, venc='mjpeg', venc_list='mjpeg', aenc='pcm_s16le',
      aenc_list='pcm_s16le', abr_list=ABR_PCM, abr=1536, sr_list=SR_DVD, sr=48000)
audio(C, 'WAV', '.wav', 'wav', 'Audio Editing WAV - 48 kHz', 'Uncompressed 16-bit PCM at 48 kHz for audio editors',
      abr_list=ABR_PCM, abr=1536, sr_list=hz(44100, 48000), sr=48000, ch_list=CH_126,
      aenc='pcm_s16le', aenc_list='pcm_s16le')
audio(C, 'M4A', '.m4a', 'm4a', 'iTunes Audio - AAC', 'AAC audio for iTunes libraries', abr_list=ABR_AAC, abr=256,
      aenc='aac', aenc_list='aac,alac')


# ---------------------------------------------------------------- version 2: today's formats and devices
# Appended behind everything above: each lands at its category's end.
CATALOG_VERSION_OF_NEW = 2

SIZES_4K = [(1280, 720), (1920, 1080), (2560, 1440), (3840, 2160)]
FPS_4K = fps(23.976, 24, 25, 29.97, 30, 50, 59.94, 60)
VBR_MODERN = kbps(1000, 1500, 2000, 2500, 3000, 4000, 5000, 6000, 8000, 10000, 12000, 16000, 20000)
VBR_4K = kbps(8000, 10000, 12000, 16000, 20000, 25000, 30000, 35000, 40000, 45000)
ABR_MODERN = kbps(96, 128, 160, 192, 256, 320, 384)
SR_48 = hz(44100, 48000)
# HEVC in MP4 and MOV is tagged hvc1 (parameter sets in the sample entry), as Apple's players need.
HEVC_MP4 = dict(venc='x265', venc_list='x265,x264', vtag='hvc1', aenc='aac', aenc_list='aac,ac3',
                abr_list=ABR_MODERN, abr=160, sr_list=SR_48, sr=48000, ch_list=CH_126)
HEVC = dict(HEVC_MP4, pix_fmt='yuv420p', vprofile='main')
HEVC10 = dict(HEVC_MP4, pix_fmt='yuv420p10le', vprofile='main10')
AV1_MKV = dict(venc='svtav1', venc_list='svtav1,x265,vp9', aenc='opus', aenc_list='opus,aac,flac',
               abr_list=ABR_MODERN, abr=160, sr_list=hz(48000), sr=48000, ch_list=CH_126)
H264_HIGH = dict(venc='x264', venc_list='x264,x265', vprofile='high', pix_fmt='yuv420p', aenc='aac',
                 aenc_list='aac,ac3', abr_list=ABR_MODERN, abr=160, sr_list=SR_48, sr=48000, ch_list=CH_126)

# 1 Common Video
C = 1
keep_video(C, 'HEVC', '.mp4', 'mp4', 'MP4 Video - HEVC (same size as source)',
           'HEVC (H.265) 8-bit video with AAC audio in MP4, picture size and frame rate of the source',
           vbr_list=VBR_MODERN, vbr=2500, **HEVC)
keep_video(C, 'HEVC10', '.mp4', 'mp4', 'MP4 Video - HEVC 10-bit (same size as source)',
           'HEVC (H.265) Main 10 video with AAC audio in MP4, keeps HDR; picture size and frame rate of the source',
           vbr_list=VBR_MODERN, vbr=3000, **HEVC10)
keep_video(C, 'HEVC', '.mkv', 'mkv', 'MKV Video - HEVC (same size as source)',
           'HEVC (H.265) video in Matroska, picture size and frame rate of the source',
           vbr_list=VBR_MODERN, vbr=2500, pix_fmt='yuv420p10le', vprofile='main10', venc='x265', venc_list='x265',
           aenc='aac', aenc_list='aac,ac3,flac,opus', abr_list=ABR_MODERN, abr=160, sr_list=SR_48, sr=48000,
           ch_list=CH_126)
keep_video(C, 'AV1', '.mkv', 'mkv', 'MKV Video - AV1 (same size as source)',
           'AV1 10-bit video (SVT-AV1) with Opus audio in Matroska, picture size and frame rate of the source',
           vbr_list=VBR_MODERN, vbr=2000, pix_fmt='yuv420p10le', **AV1_MKV)
keep_video(C, 'VP9', '.webm', 'webm', 'WebM Video - VP9 + Opus (same size as source)',
           'VP9 video with Opus audio in WebM, picture size and frame rate of the source',
           vbr_list=VBR_MODERN, vbr=2500, pix_fmt='yuv420p', venc='vp9', venc_list='vp9,svtav1', aenc='opus',
           aenc_list='opus,libvorbis', abr_list=ABR_MODERN, abr=128, sr_list=hz(48000), sr=48000, ch_list=CH_126)
keep_video(C, 'AV1', '.webm', 'webm', 'WebM Video - AV1 (same size as source)',
           'AV1 video (SVT-AV1) with Opus audio in WebM, picture size and frame rate of the source',
           vbr_list=VBR_MODERN, vbr=2000, pix_fmt='yuv420p', venc='svtav1', venc_list='svtav1,vp9', aenc='opus',
           aenc_list='opus,libvorbis', abr_list=ABR_MODERN, abr=128, sr_list=hz(48000), sr=48000, ch_list=CH_126)
keep_video(C, 'AV1', '.mp4', 'mp4', 'MP4 Video - AV1 (same size as source)',
           'AV1 video (SVT-AV1) with AAC audio in MP4, picture size and frame rate of the source',
           vbr_list=VBR_MODERN, vbr=2000, pix_fmt='yuv420p', venc='svtav1', venc_list='svtav1,x265,x264',
           aenc='aac', aenc_list='aac,opus', abr_list=ABR_MODERN, abr=160, sr_list=SR_48, sr=48000, ch_list=CH_126)

# 2 Common Audio
C = 2
audio(C, 'OPUS', '.opus', 'opus', 'Opus Audio', 'Opus audio in Ogg, for speech and music at low bit rates',
      abr_list=kbps(32, 48, 64, 96, 128, 160, 192, 256), abr=128, sr_list=hz(48000), sr=48000, ch_list=CH_126,
      aenc='opus', aenc_list='opus')
audio(C, 'ALAC', '.m4a', 'm4a', 'ALAC - Apple Lossless Audio (M4A)', 'Apple Lossless audio in an MPEG-4 audio file',
      abr_list=kbps(1411.2, 1536), abr=1411.2, sr_list=SR_ALL, ch_list=CH_126, aenc='alac', aenc_list='alac,aac')
audio(C, 'FLAC24', '.flac', 'flac', 'FLAC - 24-bit Lossless Audio', 'Lossless compressed audio with 24-bit samples',
      abr_list=kbps(1200, 1600, 2304), abr=1600, sr_list=hz(44100, 48000, 96000), sr=48000, ch_list=CH_126,
      aenc='flac', aenc_list='flac', sample_fmt='s32')
audio(C, 'WAV24', '.wav', 'wav', 'WAV - 24-bit PCM Audio', 'Uncompressed 24-bit PCM audio',
      abr_list=kbps(2116.8, 2304, 4608), abr=2304, sr_list=hz(44100, 48000, 96000), sr=48000, ch_list=CH_126,
      aenc='pcm_s24le', aenc_list='pcm_s24le')

# 4 HD Video
C = 4
video(C, 'UHD', '.mp4', 'mp4', 'HD MP4 Video - HEVC 2160p', 'HEVC ultra high definition 3840x2160 with AAC in MP4',
      (3840, 2160), sizes_=sizes(*SIZES_4K), fps_list=FPS_4K, rate=29.97, vbr_list=VBR_4K, vbr=20000, **HEVC)
video(C, 'UHDAV1', '.mkv', 'mkv', 'HD MKV Video - AV1 2160p 10-bit',
      'AV1 10-bit ultra high definition 3840x2160 with Opus in Matroska, keeps HDR', (3840, 2160),
      sizes_=sizes(*SIZES_4K), fps_list=FPS_4K, rate=29.97, vbr_list=VBR_4K, vbr=16000, pix_fmt='yuv420p10le',
      **AV1_MKV)
video(C, 'HDHEVC', '.mp4', 'mp4', 'HD MP4 Video - HEVC 1080p 10-bit',
      'HEVC Main 10 full high definition 1920x1080 with AAC in MP4, keeps HDR', (1920, 1080),
      sizes_=sizes(*SIZES_4K), fps_list=FPS_4K, rate=29.97, vbr_list=VBR_MODERN, vbr=8000, **HEVC10)
video(C, 'HDMP4', '.mp4', 'mp4', 'HD MP4 Video - H.264 1440p', 'H.264 High 2560x1440 with AAC in MP4',
      (2560, 1440), sizes_=sizes(*SIZES_4K[:3]), fps_list=FPS_4K, rate=29.97, vbr_list=VBR_MODERN, vbr=16000,
      level='5.0', **H264_HIGH)

# 5 Online Video
C = 5
YOUTUBE = dict(venc='x264', venc_list='x264', vprofile='high', pix_fmt='yuv420p', aenc='aac', aenc_list='aac',
               abr_list=ABR_MODERN, abr=384, sr_list=hz(48000), sr=48000, sizes_=sizes(*SIZES_4K[:2]),
               vbr_list=VBR_MODERN)
video(C, 'YOUTUBEHD', '.mp4', 'mp4', 'YouTube Full HD Video - H.264 1080p30',
      'H.264 High and AAC-LC 384 kbit/s for uploading 1080p at 30 fps to YouTube', (1920, 1080),
      fps_list=fps(24, 25, 29.97, 30), rate=30, vbr=8000, **YOUTUBE)
video(C, 'YOUTUBEHD', '.mp4', 'mp4', 'YouTube Full HD Video - H.264 1080p60',
      'H.264 High and AAC-LC 384 kbit/s for uploading 1080p at 60 fps to YouTube', (1920, 1080),
      fps_list=fps(48, 50, 59.94, 60), rate=60, vbr=12000, **YOUTUBE)
video(C, 'YOUTUBE4K', '.mp4', 'mp4', 'YouTube 4K Video - 2160p', 'HEVC (or VP9) 2160p and AAC for uploading to YouTube',
      (3840, 2160), sizes_=sizes(*SIZES_4K), fps_list=FPS_4K, rate=30, vbr_list=kbps(35000, 40000, 45000),
      vbr=40000, venc='x265', venc_list='x265,vp9', vtag='hvc1', pix_fmt='yuv420p', vprofile='main', aenc='aac',
      aenc_list='aac', abr_list=ABR_MODERN, abr=384, sr_list=hz(48000), sr=48000)
video(C, 'VERTICAL', '.mp4', 'mp4', 'Vertical Video - H.264 1080x1920 (short-video sites)',
      'H.264 High 1080x1920 at 30 fps with AAC for vertical short-video sites', (1080, 1920),
      sizes_=sizes((720, 1280), (1080, 1920)), fps_list=fps(25, 29.97, 30), rate=30, vbr_list=VBR_MODERN, vbr=8000,
      venc='x264', venc_list='x264', vprofile='high', pix_fmt='yuv420p', aenc='aac', aenc_list='aac',
      abr_list=ABR_MODERN, abr=192, sr_list=SR_48, sr=48000)
CHAT = dict(sizes_=sizes((640, 360), (854, 480), (1280, 720), (1920, 1080)), fps_list=fps(24, 25, 29.97, 30),
            rate=30, vbr_list=VBR_MODERN, venc='x264', venc_list='x264', vprofile='high', pix_fmt='yuv420p',
            aenc='aac', aenc_list='aac', abr_list=kbps(64, 96, 128), abr=96, sr_list=SR_48, sr=48000)
video(C, 'CHAT', '.mp4', 'mp4', 'Chat Video - 10 MB', 'H.264 and AAC made to fit 10 MB for chat and mail attachments',
      (854, 480), vbr=1000, target=10 * 1000 * 1000, **CHAT)
video(C, 'CHAT', '.mp4', 'mp4', 'Chat Video - 25 MB', 'H.264 and AAC made to fit 25 MB for chat and mail attachments',
      (1280, 720), vbr=2000, target=25 * 1000 * 1000, **CHAT)

# 6 iPad, 8 iPhone, 9 Apple TV: current models play HEVC Main and Main 10 up to 2160p60
# (level 5.1), and H.264 High up to 1080p60 (level 4.2) where HEVC is not wanted.
APPLE_HEVC = dict(sizes_=sizes(*SIZES_4K), fps_list=FPS_4K, rate=30, level='5.1', **HEVC)
APPLE_HEVC10 = dict(sizes_=sizes(*SIZES_4K), fps_list=FPS_4K, rate=30, level='5.1', **HEVC10)
APPLE_H264 = dict(sizes_=sizes(*SIZES_4K[:2]), fps_list=FPS_4K, rate=30, level='4.2', **H264_HIGH)
for C, icon, device in ((8, 'IPHONEHEVC', 'iPhone'), (6, 'IPADHEVC', 'iPad'), (9, 'APPLETV4K', 'Apple TV 4K')):
    video(C, icon, '.mp4', 'mp4', '%s Video - HEVC 2160p' % device,
          'HEVC Main tagged hvc1 with AAC for the current %s, up to 3840x2160 at 60 fps' % device, (3840, 2160),
          vbr_list=VBR_4K, vbr=20000, **APPLE_HEVC)
    video(C, icon, '.mov', 'mov', '%s Video - HEVC 10-bit 2160p (MOV)' % device,
          'HEVC Main 10 tagged hvc1 in a QuickTime movie for the current %s, keeps HDR' % device, (3840, 2160),
          vbr_list=VBR_4K, vbr=25000, **APPLE_HEVC10)
    video(C, icon, '.mp4', 'mp4', '%s Video - H.264 1080p' % device,
          'H.264 High with AAC for the current %s where HEVC is not wanted, up to 1080p60' % device, (1920, 1080),
          vbr_list=VBR_MODERN, vbr=8000, **APPLE_H264)

# 10 Android
C = 10
video(C, 'ANDROIDHEVC', '.mp4', 'mp4', 'Android Phone and Tablet Video - H.264 1080p',
      'H.264 High level 4.1 1080p30 with AAC for current Android phones and tablets', (1920, 1080),
      sizes_=sizes(*SIZES_4K[:2]), fps_list=fps(24, 25, 29.97, 30), rate=30, vbr_list=VBR_MODERN, vbr=8000,
      level='4.1', **H264_HIGH)
video(C, 'ANDROIDHEVC', '.mp4', 'mp4', 'Android Phone and Tablet Video - HEVC 2160p',
      'HEVC Main 2160p30 with AAC for current Android phones and tablets', (3840, 2160), sizes_=sizes(*SIZES_4K),
      fps_list=fps(24, 25, 29.97, 30), rate=30, vbr_list=VBR_4K, vbr=20000, **HEVC)

# 13 Game Hardware
C = 13
video(C, 'CONSOLE', '.mp4', 'mp4', 'Game Console Video - H.264 1080p',
      'H.264 High with AAC or AC-3 in MP4 for current game consoles', (1920, 1080), sizes_=sizes(*SIZES_4K[:2]),
      fps_list=FPS_4K, rate=30, vbr_list=VBR_MODERN, vbr=10000, level='4.2', **H264_HIGH)
video(C, 'CONSOLE', '.mp4', 'mp4', 'Game Console Video - HEVC 2160p',
      'HEVC Main with AAC or AC-3 in MP4 for current game consoles, up to 3840x2160', (3840, 2160),
      sizes_=sizes(*SIZES_4K), fps_list=FPS_4K, rate=30, vbr_list=VBR_4K, vbr=25000, **HEVC)

# 14 Application
C = 14
keep_video(C, 'FFV1', '.mkv', 'mkv', 'Archive and Editing Video - FFV1 Lossless (MKV)',
           'FFV1 lossless video with FLAC audio in Matroska for editing and archiving',
           vbr_list=kbps(50000, 100000, 200000), vbr=100000, venc='ffv1', venc_list='ffv1', aenc='flac',
           aenc_list='flac,pcm_s24le', abr_list=kbps(800, 1200), abr=1200, sr_list=SR_48, sr=48000,
           ch_list=CH_126)

# ---------------------------------------------------------------- output

def number_text(value):
    text = '%.15g' % value
    return text

def split(lst):
    items = []
    for item in lst.split(','):
        item = item.strip()
        if item.startswith('"') and item.endswith('"'):
            item = item[1:-1]
        items.append(item)
    return items if lst else []

def check(p):
    where = p['name']
    def need(item, lst, what):
        if item not in split(lst):
            raise SystemExit('%s: %s item %r not in [%s]' % (where, what, item, lst))
    if p['size'] is not None:
        w, h = p['size']
        need('Keep Original' if p['keep'] else '%d*%d' % (w, h), p['size_list'], 'size')
        if not p['keep']:
            need(number_text(p['rate']) + ' fps', p['fps_list'], 'frame rate')
        need('%d kbps' % p['vbr'], p['vbr_list'], 'video bit rate')
        need(p['venc'], p['venc_list'], 'video codec')
    need(number_text(p['abr']) + ' kbps', p['abr_list'], 'audio bit rate')
    need('%d Hz' % p['sr'], p['sr_list'], 'sample rate')
    need(CHANNEL_TEXT.get(p['ch'], str(p['ch'])), p['ch_list'], 'channels')
    need(p['aenc'], p['aenc_list'], 'audio codec')
    for bad in '<>&':
        for key in ('name', 'description'):
            if bad in p[key]:
                raise SystemExit('%s: %r in %s' % (where, bad, key))

def entry(index, p):
    w, h = p['size'] if p['size'] is not None else (0, 0)
    vbr = int(round(p['vbr'] * 1000)) if p['size'] is not None else 0
    rate = int(round((p['rate'] or 0) * 1000)) if p['size'] is not None else 0
    lines = [
        '  <Profile Id="%d" Ext="%s" Type="%s" Icon="%s" Category="%d">' % (index, p['ext'], p['code'], p['icon'],
                                                                            p['category']),
        '    <Name>%s</Name>' % p['name'],
        '    <Choices>',
        '      <Description>%s</Description>' % p['description'],
        '      <SizeList>%s</SizeList>' % (p['size_list'] or ''),
        '      <FrameRateList>%s</FrameRateList>' % (p['fps_list'] or ''),
        '      <VideoBitrateList>%s</VideoBitrateList>' % (p['vbr_list'] or ''),
        '      <AudioBitrateList>%s</AudioBitrateList>' % p['abr_list'],
        '      <SampleRateList>%s</SampleRateList>' % p['sr_list'],
        '      <ChannelList>%s</ChannelList>' % p['ch_list'],
        '      <AudioEnclist>%s</AudioEnclist>' % p['aenc_list'] if p['aenc_list'] else '      <AudioEnclist/>',
        '      <VideoEnclist>%s</VideoEnclist>' % p['venc_list'] if p['venc_list'] else '      <VideoEnclist/>',
        '    </Choices>',
        '    <Width>%d</Width>' % w,
        '    <Values>',
        '      <Height>%d</Height>' % h,
        '      <Video_Bitrate>%d</Video_Bitrate>' % vbr,
        '      <Frame_Rate>%d</Frame_Rate>' % rate,
        '      <Sample_Rate>%d</Sample_Rate>' % p['sr'],
        '      <Audio_Bitrate>%d</Audio_Bitrate>' % int(round(p['abr'] * 1000)),
        '      <Channels>%d</Channels>' % p['ch'],
        '      <Interpolation>0</Interpolation>',
        '      <ResizeStyle>0</ResizeStyle>',
        '      <Zoom>0</Zoom>',
        '      <AudioEncoder>%s</AudioEncoder>' % p['aenc'] if p['aenc'] else '      <AudioEncoder/>',
        '      <VideoEncoder>%s</VideoEncoder>' % p['venc'] if p['venc'] else '      <VideoEncoder/>',
    ]
    if p['norm'] is not None:
        lines.append('      <Norm>%d</Norm>' % p['norm'])
    # The tags of later catalogs, each only where given, in the reader's order.
    for tag, key in (('PixelFormat', 'pix_fmt'), ('Level', 'level'), ('VideoProfile', 'vprofile'),
                     ('VideoTag', 'vtag'), ('TargetSize', 'target'), ('SampleFormat', 'sample_fmt')):
        if p[key]:
            lines.append('      <%s>%s</%s>' % (tag, p[key], tag))
    if p['since'] > 1:
        lines.append('      <Since>%d</Since>' % p['since'])
    lines += ['    </Values>', '  </Profile>']
    return lines

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, '..', 'data', 'format.dat')
    for p in CATALOG:
        check(p)
    lines = ['<Product name="Movaro Video Converter" catalog="%d">' % CATALOG_VERSION]
    for index, p in enumerate(CATALOG, 1):
        lines += entry(index, p)
    lines.append('</Product>')
    text = '\n'.join(lines) + '\n'
    if '--check' in sys.argv:
        with open(target) as f:
            if f.read() != text:
                raise SystemExit('data/format.dat is not what tools/make_format_dat.py writes')
        return
    with open(target, 'w', newline='\n') as f:
        f.write(text)
    print('%d profiles written to %s' % (len(CATALOG), os.path.normpath(target)))

if __name__ == '__main__':
    main()
