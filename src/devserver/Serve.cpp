/*
 * Turns a configuration into running game, chat and optional HTTP servers, and keeps them up while
 * the calling thread polls for a stop. The servers are locals of the try block, so leaving it,
 * normally or by an exception, destroys them in reverse order of creation. Failures on the way
 * become a line on err and exit code 1.
 */
#include "devserver/Serve.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "devserver/ChatServer.h"
#include "devserver/GameServer.h"
#include "devserver/HttpServer.h"
#include "net/NetConfig.h"
#include "settings/ClientConfig.h"

namespace devserver {

ServeOptions ServeOptionsFromConfig(const Vaskor::ClientConfig& config) {
    ServeOptions options;
    // The range 0 to 65535 is what lets Serve narrow the ports to uint16_t without changing them.
    options.gamePort = static_cast<int>(config.GetInt("devserver.gamePort", 0, 65535));
    options.chatPort = static_cast<int>(config.GetInt("servers.socialSocketPort", 0, 65535));
    options.scramble = Vaskor::NetConfig::Scramble(config);
    options.chatKey = Vaskor::NetConfig::ChatKey(config);
    return options;
}

int Serve(const ServeOptions& options, std::ostream& out, std::ostream& err,
          const std::function<bool()>& stopRequested) {
    GameServer::Options gameOptions;
    gameOptions.host = options.host;
    gameOptions.port = static_cast<uint16_t>(options.gamePort);
    gameOptions.scramble = options.scramble;
    ChatServer::Options chatOptions;
    chatOptions.host = options.host;
    chatOptions.port = static_cast<uint16_t>(options.chatPort);
    chatOptions.key = options.chatKey;
    // Construction is inside the try as well, so scramble constants that fail validation are
    // reported like a port that cannot be bound.
    try {
        GameServer game(gameOptions);
        Behaviour gameBehaviour;
        // The other fields keep their defaults: with loginId 1001, message 1001 gets the login
        // reply and other messages are echoed.
        gameBehaviour.loginId = options.loginId;
        game.SetBehaviour(gameBehaviour);
        game.SetCompress(options.bCompress);
        ChatServer chat(chatOptions);
        Behaviour chatBehaviour;
        // Echo stays on here, so the message with this id is answered before its connection
        // closes.
        chatBehaviour.dropOnId = options.chatDropId;
        chat.SetBehaviour(chatBehaviour);
        // Started only after the behaviour is set, so even the first connection gets it.
        game.Start();
        chat.Start();
        std::unique_ptr<HttpServer> http;
        if (options.httpRoot) {
            HttpServer::Options httpOptions;
            httpOptions.host = options.host;
            httpOptions.port = options.httpPort;
            httpOptions.root = *options.httpRoot;
            http = std::make_unique<HttpServer>(httpOptions);
        }
        // Ports come from the servers, not the options, where 0 may stand for a port chosen at
        // bind time. The flush lets a process reading this output connect at once.
        out << "game server listening on " << options.host << ":" << game.Port() << "\n"
            << "chat server listening on " << options.host << ":" << chat.Port() << std::endl;
        if (http)
            out << "http server listening on " << options.host << ":" << http->Port() << " serving "
                << *options.httpRoot << std::endl;
        // A value of 0.5 gives a deadline 500 ms from now; without one, time_point::max() leaves
        // stopRequested as the only way out of the loop.
        const auto until = options.seconds ? std::chrono::steady_clock::now() +
                                                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                     std::chrono::duration<double>(*options.seconds))
                                           : std::chrono::steady_clock::time_point::max();
        // An empty stopRequested is tested first because calling it would throw. With seconds at 0
        // the loop body is skipped and the servers stop straight away.
        while (!(stopRequested && stopRequested()) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        out << "servers stopped: " << game.Accepted() << " game and " << chat.Accepted() << " chat connections served"
            << std::endl;
        return 0;
    } catch (const std::exception& e) {
        err << "vaskor serve: " << e.what() << std::endl;
        return 1;
    }
}

} // namespace devserver
