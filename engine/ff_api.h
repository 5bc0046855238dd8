// The FFmpeg entry points the program uses, bound at run time.
//
// The libraries are never linked: each library's entry points are listed once
// below, and the list expands into the process-wide function table (namespace
// ff) and into the name table that the loader walks with dlsym. Code calls
// ff::avcodec_open2(...) and so on; a plain avcodec_open2(...) by mistake fails
// at link time because no FFmpeg library is on the link line.
//
// F(name) is a mandatory entry, O(name) an optional one (left null when the
// library does not export it).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/fifo.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// The symbol tables are laid out by hand.
// clang-format off
// Library index 0: libavcodec
#define MOVARO_AVCODEC_SYMBOLS(F, O)                                                                     \
    F(avcodec_version) F(avcodec_configuration) F(avcodec_find_decoder) F(avcodec_find_decoder_by_name)  \
    F(avcodec_find_encoder) F(avcodec_find_encoder_by_name) F(av_codec_iterate) F(av_codec_is_encoder)    \
    F(av_codec_is_decoder) F(avcodec_get_name) F(avcodec_descriptor_get) F(avcodec_descriptor_get_by_name) \
    F(avcodec_get_type) F(avcodec_alloc_context3) F(avcodec_free_context) F(avcodec_get_class)            \
    F(avcodec_parameters_alloc) F(avcodec_parameters_free) F(avcodec_parameters_copy)                    \
    F(avcodec_parameters_from_context) F(avcodec_parameters_to_context) F(avcodec_open2) F(avcodec_close) \
    F(avcodec_send_packet) F(avcodec_receive_frame) F(avcodec_send_frame) F(avcodec_receive_packet)       \
    F(avcodec_flush_buffers) F(avcodec_decode_subtitle2) F(avcodec_encode_subtitle) F(avsubtitle_free)    \
    F(avcodec_string) F(avcodec_profile_name) F(av_get_profile_name) F(av_get_bits_per_sample)            \
    F(av_get_exact_bits_per_sample) F(av_get_audio_frame_duration2) F(avcodec_align_dimensions2)          \
    F(avcodec_pix_fmt_to_codec_tag) F(avcodec_find_best_pix_fmt_of_list) F(avcodec_fill_audio_frame)      \
    F(av_packet_alloc) F(av_packet_free) F(av_packet_unref) F(av_packet_ref) F(av_packet_move_ref)        \
    F(av_packet_clone) F(av_packet_rescale_ts) F(av_new_packet) F(av_packet_get_side_data)                \
    F(av_packet_new_side_data) F(av_packet_copy_props) F(av_grow_packet) F(av_shrink_packet)              \
    F(av_fast_padded_malloc) F(av_bsf_get_by_name) F(av_bsf_alloc) F(av_bsf_init) F(av_bsf_send_packet)   \
    F(av_bsf_receive_packet) F(av_bsf_free) F(av_bsf_flush) F(av_bsf_get_class) F(av_bsf_iterate)        \
    F(av_parser_init) F(av_parser_parse2) F(av_parser_close)

// Library index 1: libswresample (sample formats, resampling)
#define MOVARO_SWRESAMPLE_SYMBOLS(F, O)                                                                  \
    F(swresample_version) F(swr_alloc) F(swr_alloc_set_opts2) F(swr_init) F(swr_is_initialized)          \
    F(swr_free) F(swr_close) F(swr_convert) F(swr_convert_frame) F(swr_config_frame) F(swr_get_delay)     \
    F(swr_set_compensation) F(swr_next_pts) F(swr_get_class) F(swr_get_out_samples) F(swr_drop_output)   \
    F(swr_inject_silence) F(swr_set_matrix)

// Library index 2: libavdevice
#define MOVARO_AVDEVICE_SYMBOLS(F, O) F(avdevice_version) F(avdevice_register_all)

// Library index 3: libavfilter
#define MOVARO_AVFILTER_SYMBOLS(F, O)                                                                    \
    F(avfilter_version) F(avfilter_get_by_name) F(av_filter_iterate) F(avfilter_get_class)               \
    F(avfilter_graph_alloc) F(avfilter_graph_free) F(avfilter_graph_create_filter)                       \
    F(avfilter_graph_alloc_filter) F(avfilter_init_str) F(avfilter_init_dict) F(avfilter_graph_parse_ptr) \
    F(avfilter_graph_parse2) F(avfilter_graph_config) F(avfilter_graph_send_command) F(avfilter_link)     \
    F(avfilter_inout_alloc) F(avfilter_inout_free) F(avfilter_pad_get_name) F(avfilter_pad_get_type)     \
    F(avfilter_filter_pad_count) F(av_buffersrc_add_frame_flags) F(av_buffersrc_add_frame)               \
    F(av_buffersrc_write_frame) F(av_buffersrc_parameters_alloc) F(av_buffersrc_parameters_set)          \
    F(av_buffersrc_close) F(av_buffersink_get_frame) F(av_buffersink_get_frame_flags)                    \
    F(av_buffersink_get_samples) F(av_buffersink_set_frame_size) F(av_buffersink_get_time_base)          \
    F(av_buffersink_get_format) F(av_buffersink_get_w) F(av_buffersink_get_h)                            \
    F(av_buffersink_get_sample_aspect_ratio) F(av_buffersink_get_frame_rate)                             \
    F(av_buffersink_get_sample_rate) F(av_buffersink_get_ch_layout)

// Library index 4: libavformat
#define MOVARO_AVFORMAT_SYMBOLS(F, O)                                                                    \
    F(avformat_version) F(avformat_alloc_context) F(avformat_free_context) F(avformat_open_input)         \
    F(avformat_close_input) F(avformat_find_stream_info) F(av_find_best_stream) F(av_find_input_format)  \
    F(av_guess_format) F(av_guess_codec) F(av_guess_frame_rate) F(av_guess_sample_aspect_ratio)           \
    F(av_read_frame) F(av_read_play) F(av_read_pause) F(av_seek_frame) F(avformat_seek_file)              \
    F(avformat_flush) F(avformat_alloc_output_context2) F(avformat_new_stream) F(avformat_write_header)   \
    F(avformat_init_output) F(av_write_frame) F(av_interleaved_write_frame) F(av_write_trailer)           \
    F(avformat_query_codec) F(avio_open) F(avio_open2) F(avio_close) F(avio_closep) F(avio_size)          \
    F(avio_seek) F(avio_feof) F(avio_read) F(avio_write) F(avio_flush) F(avio_check) F(av_dump_format)    \
    F(av_muxer_iterate) F(av_demuxer_iterate) F(av_codec_get_id) F(av_codec_get_tag) F(av_codec_get_tag2) \
    F(av_filename_number_test) F(av_sdp_create) F(avformat_network_init) F(avformat_network_deinit)      \
    F(av_stream_get_side_data) F(av_stream_new_side_data) F(avformat_get_class) F(avio_enum_protocols)                              \
    F(avformat_match_stream_specifier) F(av_new_program) F(av_find_program_from_stream)                  \
    F(av_program_add_stream_index) F(avformat_transfer_internal_stream_timing_info)                      \
    F(av_stream_get_codec_timebase) F(avformat_get_riff_video_tags) F(avformat_get_riff_audio_tags)       \
    F(av_probe_input_format)

// Library index 5: libavutil
#define MOVARO_AVUTIL_SYMBOLS(F, O)                                                                      \
    F(avutil_version) F(av_version_info) F(av_malloc) F(av_mallocz) F(av_calloc) F(av_free) F(av_freep)  \
    F(av_realloc) F(av_strdup) F(av_fast_malloc) F(av_log) F(av_vlog) F(av_log_set_callback)              \
    F(av_log_set_level) F(av_log_get_level) F(av_log_default_callback) F(av_log_format_line2)             \
    F(av_default_item_name) F(av_strerror) F(av_dict_get) F(av_dict_set) F(av_dict_set_int)                \
    F(av_dict_copy) F(av_dict_free) F(av_dict_count) F(av_opt_set) F(av_opt_set_int) F(av_opt_set_double) \
    F(av_opt_set_q) F(av_opt_set_bin) F(av_opt_set_image_size) F(av_opt_set_pixel_fmt)                   \
    F(av_opt_set_sample_fmt) F(av_opt_set_chlayout) F(av_opt_set_dict) F(av_opt_set_dict2) F(av_opt_get)  \
    F(av_opt_get_int) F(av_opt_get_double) F(av_opt_find) F(av_opt_find2) F(av_opt_next)                 \
    F(av_opt_set_defaults) F(av_opt_child_class_iterate) F(av_opt_child_next) F(av_opt_free)             \
    F(av_int_list_length_for_size) F(av_frame_alloc) F(av_frame_free) F(av_frame_unref) F(av_frame_ref)  \
    F(av_frame_move_ref) F(av_frame_get_buffer) F(av_frame_make_writable) F(av_frame_copy)              \
    F(av_frame_copy_props) F(av_frame_clone) F(av_frame_get_side_data) F(av_rescale) F(av_rescale_q)      \
    F(av_rescale_q_rnd) F(av_rescale_rnd) F(av_rescale_delta) F(av_compare_ts) F(av_compare_mod)         \
    F(av_gcd) F(av_reduce) F(av_d2q) F(av_mul_q) F(av_div_q) F(av_add_q) F(av_sub_q) F(av_nearer_q)      \
    F(av_find_nearest_q_idx) F(av_gettime) F(av_gettime_relative) F(av_usleep) F(av_get_pix_fmt)        \
    F(av_get_pix_fmt_name) F(av_pix_fmt_desc_get) F(av_pix_fmt_desc_get_id) F(av_get_bits_per_pixel)    \
    F(av_pix_fmt_count_planes) F(av_get_pix_fmt_loss) F(av_get_sample_fmt) F(av_get_sample_fmt_name)     \
    F(av_get_bytes_per_sample) F(av_sample_fmt_is_planar) F(av_get_packed_sample_fmt)                    \
    F(av_get_planar_sample_fmt) F(av_samples_get_buffer_size) F(av_samples_alloc) F(av_samples_copy)      \
    F(av_samples_set_silence) F(av_channel_layout_default) F(av_channel_layout_describe)                  \
    F(av_channel_layout_uninit) F(av_channel_layout_copy) F(av_channel_layout_compare)                  \
    F(av_channel_layout_from_mask) F(av_channel_layout_from_string) F(av_channel_layout_check)          \
    F(av_audio_fifo_alloc) F(av_audio_fifo_free) F(av_audio_fifo_write) F(av_audio_fifo_read)            \
    F(av_audio_fifo_size) F(av_audio_fifo_space) F(av_audio_fifo_drain) F(av_audio_fifo_reset)           \
    F(av_audio_fifo_peek) F(av_audio_fifo_realloc) F(av_fifo_alloc2) F(av_fifo_freep2) F(av_fifo_write)  \
    F(av_fifo_read) F(av_fifo_peek) F(av_fifo_can_read) F(av_fifo_can_write) F(av_fifo_grow2)            \
    F(av_fifo_reset2) F(av_image_alloc) F(av_image_copy) F(av_image_copy_plane) F(av_image_fill_arrays)  \
    F(av_image_get_buffer_size) F(av_image_fill_linesizes) F(av_image_copy_to_buffer)                    \
    F(av_image_check_size) F(av_parse_video_size) F(av_parse_video_rate) F(av_parse_time)                \
    F(av_parse_ratio) F(av_get_media_type_string) F(av_get_picture_type_char) F(av_strlcpy)              \
    F(av_strlcat) F(av_strstart) F(av_stristart) F(av_get_token) F(av_fourcc_make_string)                \
    F(av_display_rotation_get) F(av_cpu_count) F(av_buffer_ref) F(av_buffer_unref)                      \
    O(av_get_channel_layout_nb_channels) O(av_get_default_channel_layout)                              \
    F(av_get_pix_fmt_string) F(av_get_sample_fmt_string)                                              \
    F(av_frame_is_writable)   \
    F(av_buffer_create)

// Library index 6: libswscale
#define MOVARO_SWSCALE_SYMBOLS(F, O)                                                                     \
    F(swscale_version) F(sws_getContext) F(sws_getCachedContext) F(sws_freeContext) F(sws_scale)          \
    F(sws_scale_frame) F(sws_alloc_context) F(sws_init_context) F(sws_get_class) F(sws_isSupportedInput)  \
    F(sws_isSupportedOutput) F(sws_setColorspaceDetails) F(sws_getCoefficients)
// clang-format on

namespace ff {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#define MOVARO_FF_DECLARE(name) extern decltype(&::name) name;
// Each list is expanded with the same macro for F and O, because a mandatory and an optional entry
// are declared alike. The type therefore does not show which pointers may be null: code using an O
// entry, such as av_get_default_channel_layout, has to test it before calling. Pointers must not
// be called before they have been bound either. A name added to a list is declared here without
// further edits, provided one of the headers included above declares it; otherwise the expansion
// does not compile. The order of the seven lists makes no difference to these declarations.
MOVARO_AVCODEC_SYMBOLS(MOVARO_FF_DECLARE, MOVARO_FF_DECLARE)
MOVARO_SWRESAMPLE_SYMBOLS(MOVARO_FF_DECLARE, MOVARO_FF_DECLARE)
MOVARO_AVDEVICE_SYMBOLS(MOVARO_FF_DECLARE, MOVARO_FF_DECLARE)
MOVARO_AVFILTER_SYMBOLS(MOVARO_FF_DECLARE, MOVARO_FF_DECLARE)
MOVARO_AVFORMAT_SYMBOLS(MOVARO_FF_DECLARE, MOVARO_FF_DECLARE)
MOVARO_AVUTIL_SYMBOLS(MOVARO_FF_DECLARE, MOVARO_FF_DECLARE)
MOVARO_SWSCALE_SYMBOLS(MOVARO_FF_DECLARE, MOVARO_FF_DECLARE)
#undef MOVARO_FF_DECLARE
#pragma GCC diagnostic pop

// av_err2str/av_ts2str style helpers of the headers call unbound functions;
// use ErrorText() and friends from ff_utils.h instead.
} // namespace ff
